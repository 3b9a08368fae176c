#include "setup/stop_with_message.h"

#include "foundation/app_info.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/orderly_end.h"
#include "foundation/translate.h"

namespace tavo {

void StopWithMessage(const std::string& message, bool fatal) {
    WriteLog(ReadableText(fatal ? message + " Ende." : message));
    // A fatal text is filled here so that the closing lines stay outside its values.
    const std::string text = fatal ? TranslateText(message) + "\r\n\r\nEnde." : message;
    if (fatal) ExitStatus = kExitFatal;
    ShowNotice(text, bi_setup);
    if (fatal) OrderlyEnd();
}

}  // namespace tavo
