// Failures in the framework are C++ exceptions. EAbort is the silent one: MensErro raises it
// after it has shown its text, and nobody reports it again.
#pragma once

#include <stdexcept>
#include <string>

namespace vor::fw {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// A record set refused a data packet, or was used against its state.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// A date edit's text is no valid date.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A failure reaching or talking to the application server.
class ENetError : public Exception {
public:
    using Exception::Exception;
};

// The application server answered with a failed result or an error.
class EServerError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace vor::fw
