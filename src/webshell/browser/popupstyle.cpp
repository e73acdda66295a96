#include "webshell/browser/popupstyle.h"

#include <gtk/gtk.h>

void StylePopupsLikeThePages() {
    // The toolkit's dark variant of its theme: the pages are dark, and so are the lists that
    // their drop-downs open, their context menus and the file chooser of a file field.
    if (GtkSettings* pSettings = gtk_settings_get_default())
        g_object_set(pSettings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
}
