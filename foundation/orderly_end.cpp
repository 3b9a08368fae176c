/*
 * Keeps one process-wide end hook in a static; OrderlyEnd raises Terminating before calling it, so
 * the hook already sees the flag.
 */
#include "foundation/orderly_end.h"

#include <utility>

#include "foundation/app_info.h"

namespace tavo {
namespace {

std::function<void()>& Hook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void OrderlyEnd() {
    Terminating = true;
    if (Hook()) Hook()();
}

std::function<void()> SetOrderlyEndHook(std::function<void()> hook) {
    return std::exchange(Hook(), std::move(hook));
}

}  // namespace tavo
