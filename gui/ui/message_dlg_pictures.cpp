/*
 * Maps the component library's picture identifiers to icons from the current Qt style, so buttons
 * and hint windows can show a picture without image files of their own. The mapping is a fixed
 * switch, and the style is asked again on every call.
 */
#include "gui/ui/message_dlg_pictures.h"

#include <QApplication>
#include <QStyle>

namespace tavo {

QIcon PictureIcon(tbild picture) {
    // Any icons will do; these come with the style.
    QStyle::StandardPixmap pixmap;
    switch (picture) {
        case bi_ok:
            pixmap = QStyle::SP_DialogOkButton;
            break;
        case bi_cancel:
            pixmap = QStyle::SP_DialogCancelButton;
            break;
        case bi_retry:
            pixmap = QStyle::SP_BrowserReload;
            break;
        case bi_close:
            pixmap = QStyle::SP_DialogCloseButton;
            break;
        case bi_update:
            pixmap = QStyle::SP_ArrowUp;
            break;
        case bi_save:
            pixmap = QStyle::SP_DialogSaveButton;
            break;
        case bi_copy:
            pixmap = QStyle::SP_FileDialogDetailedView;
            break;
        case bi_setup:
            pixmap = QStyle::SP_ComputerIcon;
            break;
        case bi_mail:
            pixmap = QStyle::SP_FileDialogContentsView;
            break;
        case bi_www:
            pixmap = QStyle::SP_DriveNetIcon;
            break;
        case bi_Server:
            pixmap = QStyle::SP_DriveHDIcon;
            break;
        case bi_Server_red:
            pixmap = QStyle::SP_MessageBoxCritical;
            break;
        case bi_menu:
            pixmap = QStyle::SP_FileDialogListView;
            break;
        case bi_desktop:
            pixmap = QStyle::SP_DesktopIcon;
            break;
        // Any identifier not listed, bi_none among them, gives a null QIcon, which setIcon and
        // pixmap treat as no picture.
        default:
            return {};
    }
    // QApplication::style() needs the QApplication to exist before the first call.
    return QApplication::style()->standardIcon(pixmap);
}

}  // namespace tavo
