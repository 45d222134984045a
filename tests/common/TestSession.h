// The session token of the test user that the in-process server fixture signs in
// (common/AppServer.h); the recording host sends it with every call unless a test gives its own.
#pragma once

#include <QString>

namespace vor::test {

inline QString& testSessionToken() {
    static QString token;
    return token;
}

}  // namespace vor::test
