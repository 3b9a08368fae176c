/*
 * Runs the page check over a container's controls and reports the first one that fails. Walk
 * visits the children given by ChildrenOf, skips those that take no part, asks each known kind
 * whether it fails, and through Keep holds the failure with the smallest position, where position
 * is TabOrderOf plus 1000 per nesting level. Tab sheets are checked as whole pages by a nested
 * CheckControls and marked by a "Fehler" property and a red tab. Other classes join through a
 * shared registry, which is asked before the built-in kinds.
 */
#include "gui/ui/check_controls.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

#include <vector>

#include "foundation/text.h"
#include "foundation/translate.h"
#include "gui/ui/edit2.h"
#include "gui/ui/list_view2.h"
#include "gui/ui/memo2.h"
#include "gui/ui/my_frame.h"
#include "gui/ui/radio_group.h"

namespace tavo {
namespace {

struct RegisteredClass {
    ClassMatch isOfClass;
    ClassCheck check;
};

// The registry lives for the whole process and is searched in the order of registration.
std::vector<RegisteredClass>& Registered() {
    static std::vector<RegisteredClass> classes;  // the library's class registry
    return classes;
}

// The first registration whose match accepts the widget wins, so the earlier of two overlapping
// matches decides.
const RegisteredClass* RegistrationOf(const QWidget& w) {
    for (const auto& c : Registered())
        if (c.isOfClass(w)) return &c;
    return nullptr;
}

struct Found {
    std::string text;
    // A position of -1 means no failure has been kept yet.
    int position = -1;
    bool Kept() const { return position >= 0; }
};

// Direct children as the walk sees them: a page control's children are its tab sheets.
std::vector<QWidget*> ChildrenOf(QWidget* container) {
    // Tab sheets are listed by tab index, hidden ones included; for other containers, child
    // top-level windows are left out.
    std::vector<QWidget*> children;
    if (auto* tabs = dynamic_cast<QTabWidget*>(container)) {
        for (int i = 0; i < tabs->count(); ++i) children.push_back(tabs->widget(i));
        return children;
    }
    for (QObject* child : container->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow()) children.push_back(w);
    }
    return children;
}

// The tab sheet's page control and index, when w is one.
QTabWidget* PageControlOf(QWidget* w, int& index) {
    // A tab sheet's parent is the QTabWidget's inner QStackedWidget, so both levels must match and
    // the tab widget must also know the sheet by index.
    QWidget* stack = w->parentWidget();
    auto* tabs = stack ? dynamic_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (!tabs || !dynamic_cast<QStackedWidget*>(stack)) return nullptr;
    index = tabs->indexOf(w);
    return index >= 0 ? tabs : nullptr;
}

// Explicitly disabled widgets never count. A hidden widget counts only as a tab sheet whose tab is
// visible, because the stacked widget hides every sheet except the current one.
bool TakesPart(QWidget* w) {
    if (w->testAttribute(Qt::WA_ForceDisabled)) return false;
    if (!w->isHidden()) return true;
    int index = -1;
    QTabWidget* tabs = PageControlOf(w, index);
    return tabs && tabs->isTabVisible(index);
}

bool IsCheckedKind(QWidget* w) {
    // Kinds that are checked as a whole; Walk does not go into their children.
    return RegistrationOf(*w) || dynamic_cast<TEdit2*>(w) || dynamic_cast<TRadioGroup2*>(w) ||
           dynamic_cast<TMemo2*>(w) || dynamic_cast<TListView2*>(w);
}

void Keep(Found& found, const std::string& text, int position) {
    // Only a strictly smaller position replaces a kept failure, so on a tie the one found first
    // stays.
    if (!found.Kept() || position < found.position) found = {text, position};
}

std::string MemoError(const TMemo2& memo) {
    // The left caption is preferred, else the top one; e.g. CapLinks "Notiz" gives "\"%a\" ist zu
    // kurz|Notiz".
    const std::string caption = memo.CapLinks().empty() ? memo.CapOben() : memo.CapLinks();
    return caption.empty() ? "Memo ist zu kurz" : "\"%a\" ist zu kurz|" + caption;
}

void CheckTabSheet(QWidget* sheet, int position, bool deep, Found& found) {
    std::string sheetError;
    // The sheet is checked as a page of its own, starting from an empty error text.
    const bool fails = !CheckControls(sheet, sheetError, deep);
    int index = -1;
    QTabWidget* tabs = PageControlOf(sheet, index);
    // Every sheet is marked and its tab coloured whether or not an earlier failure was kept, so
    // all failing tabs show red at once; the colour is reset when the sheet passes.
    sheet->setProperty("Fehler", fails);
    if (tabs) tabs->tabBar()->setTabTextColor(index, fails ? QColor(220, 0, 0) : QColor());
    if (!fails || found.Kept()) return;
    const std::string caption = tabs ? tabs->tabText(index).toStdString() : std::string();
    // A sheet's failure is kept only when nothing has been kept yet, whatever its position; the
    // sheet error is translated and embedded after the tab caption.
    found = {"Registerkarte %a: %b|" + caption + "|" + TranslateText(sheetError), position};
}

void Walk(QWidget* container, int depth, bool deep, Found& found) {
    for (QWidget* child : ChildrenOf(container)) {
        if (!TakesPart(child)) continue;
        // E.g. a child with tab order 2 one level down gets 1002, so a failing top-level control
        // with order 5 still comes first.
        const int position = TabOrderOf(*child) + 1000 * depth;
        std::string text;
        int sheetIndex = -1;
        // Registered classes come before the built-in kinds and are never walked into.
        if (const RegisteredClass* c = RegistrationOf(*child)) {
            if (c->check(*child, text)) Keep(found, text, position);
            continue;
        }
        if (PageControlOf(child, sheetIndex)) {
            CheckTabSheet(child, position, deep, found);
            continue;
        }
        if (auto* frame = dynamic_cast<TMyFrame*>(child)) {
            // A frame whose check is off is skipped with all it holds. Otherwise the frame's own
            // result is kept and, unlike the other kinds, control falls through to the deep walk
            // of its children.
            if (!frame->CheckOn()) continue;
            if (frame->FrameFails(text)) Keep(found, text, position);
        } else if (auto* edit = dynamic_cast<TEdit2*>(child)) {
            if (!edit->Check()) Keep(found, edit->Fehlertext(), position);
            continue;
        } else if (auto* group = dynamic_cast<TRadioGroup2*>(child)) {
            if (group->Fehler())
                Keep(found, "bitte aus der Gruppe \"%a\" einen Eintrag wählen|" + group->Caption(),
                     position);
            continue;
        } else if (auto* memo = dynamic_cast<TMemo2*>(child)) {
            if (!memo->Check()) Keep(found, MemoError(*memo), position);
            continue;
        } else if (auto* list = dynamic_cast<TListView2*>(child)) {
            if (list->ReportsError(text)) Keep(found, text, position);
            continue;
        }
        // Only deep checks descend, and only into visible containers that have children and are of
        // no checked kind.
        if (deep && !child->isHidden() && !ChildrenOf(child).empty() && !IsCheckedKind(child))
            Walk(child, depth + 1, deep, found);
    }
}

}  // namespace

void RegisterCheckedClass(ClassMatch isOfClass, ClassCheck check) {
    // New classes are added at the end, so they are matched after those registered before.
    Registered().push_back({std::move(isOfClass), std::move(check)});
}

int TabOrderOf(const QWidget& control) {
    const QWidget* parent = control.parentWidget();
    if (!parent) return 0;
    // The children of a page control count in the order of their tabs.
    if (auto* stack = dynamic_cast<const QStackedWidget*>(parent))
        if (auto* tabs = dynamic_cast<const QTabWidget*>(stack->parentWidget()))
            return tabs->indexOf(const_cast<QWidget*>(&control));
    // Labels and other controls that never take the focus have no place in the tab order;
    // containers do, for the controls they hold.
    const auto hasPlace = [](const QWidget& w) {
        // A child counts when it takes the tab focus or holds widgets of its own.
        return (w.focusPolicy() & Qt::TabFocus) || !w.findChildren<QWidget*>().isEmpty();
    };
    int order = 0;
    // The focus chain is followed from the parent until it returns to the parent or ends. E.g.
    // chain edit A, a label, edit B: the label has no place, so B gets 1.
    for (QWidget* w = parent->nextInFocusChain(); w && w != parent; w = w->nextInFocusChain()) {
        if (w == &control) return order;
        if (w->parentWidget() == parent && hasPlace(*w)) ++order;
    }
    return order;  // not in the chain: after all that are
}

bool IsOk(const std::string& error) {
    return StartsWithCI(error, "Ok");
}

bool CheckControls(QWidget* container, std::string& error, bool deep) {
    // The caller's text is saved so that a passing check hands it back unchanged; a null container
    // passes.
    const std::string remembered = error;
    Found found;
    if (container) Walk(container, 0, deep, found);
    if (!found.Kept()) {
        error = remembered;
        return true;
    }
    error = found.text;
    return false;
}

}  // namespace tavo
