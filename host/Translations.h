// The toolkit's own texts (dialog buttons, the context menu of an edit) in the users' language.
#pragma once

namespace vor::host {

// Installs Qt's Brazilian Portuguese translations (Debian's qt6-translations-l10n) into the
// application, so the toolkit's dialogs say "Cancelar" beside the system's own Portuguese.
// Requires the application object. Returns false, with a line on stderr, when they are not
// installed; the toolkit then stays in English.
bool installToolkitTranslations();

}  // namespace vor::host
