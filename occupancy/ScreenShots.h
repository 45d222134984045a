// The package's screenshot views: the occupancy screen's pages and the filter dialog over them,
// as the host's --shots run takes them. Nothing here runs in a user's session.
#pragma once

namespace vor {

// Shows the filter dialog without waiting, as a dialog window over the host's main window, with
// the department and team criteria on "Lista" and the first codes of their lookups picked.
// Creates the dialog when needed; a lookup that fails leaves those codes empty.
// hideFilterForShot hides it again.
void showFilterForShot();
void hideFilterForShot();

}  // namespace vor
