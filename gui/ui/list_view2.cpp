#include "gui/ui/list_view2.h"

namespace tavo {

// Only passes the parent on; the check lives in the handler set through SetOnCheck.
TListView2::TListView2(QWidget* parent) : QTreeWidget(parent) {}

}  // namespace tavo
