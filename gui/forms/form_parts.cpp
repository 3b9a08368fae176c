/*
 * Makes the small parts that the wizard pages share: labels and buttons with translated fixed
 * texts, the header strip at the top of an inner page, and the dark strip on the left that holds a
 * logo label. Header builds on Label, SetHeaderColours and BrandColour, so its background, text
 * and brand word follow the widget's palette. Each part is created with a parent that owns it, and
 * the functions hand back pointers that the caller keeps.
 */
#include "gui/forms/form_parts.h"

#include "foundation/translate.h"
#include "gui/ui/readable_colours.h"

namespace tavo::form {
namespace {

// Takes the font by value and returns the changed copy, so the widget's font changes only when the
// caller sets it back.
QFont Bold(QFont font) {
    font.setBold(true);
    return font;
}

}  // namespace

void SetHeaderColours(QWidget& header) {
    // White with black text on the usual palette; a dark or high-contrast palette gives its
    // own pair, so the texts never take a colour meant for another background.
    QPalette palette = header.palette();
    // Base and Text are moved over as a pair, so the header's background and text always come from
    // the same palette.
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Text));
    header.setPalette(palette);
}

QColor BrandColour(const QWidget& header, const QColor& wanted) {
    const QPalette& palette = header.palette();
    // The strip's own background and text colour are passed, so the check is made against the
    // colours SetHeaderColours has already set.
    return ReadableOn(wanted, palette.color(QPalette::Window), palette.color(QPalette::WindowText));
}

QLabel* Label(QWidget* parent, const char* name, const std::string& text, const QRect& place,
              bool bold, bool wrap) {
    // The text goes through TranslateText before it is shown.
    auto* label = new QLabel(QString::fromStdString(TranslateText(text)), parent);  // owned
    if (name) label->setObjectName(name);
    label->setGeometry(place);
    // Plain text, so that markup characters in a text are shown as they are.
    label->setTextFormat(Qt::PlainText);
    if (bold) label->setFont(Bold(label->font()));
    label->setWordWrap(wrap);
    // Wrapped text starts at the top of its rectangle and runs downward, while a single line is
    // centred in its height.
    label->setAlignment(Qt::AlignLeft | (wrap ? Qt::AlignTop : Qt::AlignVCenter));
    return label;
}

Tmybtn* Button(QWidget* parent, const char* name, const std::string& caption, const QRect& place,
               const std::string& hint) {
    auto* button = new Tmybtn(parent);  // owned by the parent
    button->setObjectName(name);
    button->setText(QString::fromStdString(TranslateText(caption)));
    button->setGeometry(place);
    // An empty hint sets no tooltip at all.
    if (!hint.empty()) button->setToolTip(QString::fromStdString(TranslateText(hint)));
    return button;
}

int Header(QWidget* page, const std::string& topic, const std::string& subtopic,
           const std::string& third) {
    // Two text lines at y 5 and 21, each 16 high, end at 37 and fit in 42; a third line at y 37
    // ends at 53, which needs 58.
    const int height = third.empty() ? 42 : 58;
    auto* strip = new QFrame(page);  // owned by the page
    strip->setObjectName(page->objectName() + "_Header");
    strip->setGeometry(0, 0, kPageWidth, height);
    strip->setAutoFillBackground(true);
    SetHeaderColours(*strip);
    strip->setFrameShape(QFrame::NoFrame);

    auto* brand = Label(strip, nullptr, "ZELVO", QRect(10, 4, 120, 34));
    QFont brandFont("Arial");
    brandFont.setPixelSize(24);
    brandFont.setBold(true);
    brand->setFont(brandFont);
    // The brand colour is worked out only after SetHeaderColours, so it is compared with the
    // header's final background.
    brand->setStyleSheet(
        QStringLiteral("color: %1;").arg(BrandColour(*strip, QColor(0x1a, 0x2f, 0x7a)).name()));
    Label(strip, nullptr, topic, QRect(150, 5, 440, 16), true);
    Label(strip, nullptr, subtopic, QRect(150, 21, 440, 16));
    // A screen reader names the page by its topic, as the header shows it.
    page->setAccessibleName(QString::fromStdString(TranslateText(topic)));
    if (!third.empty()) Label(strip, nullptr, third, QRect(150, 37, 440, 16));

    auto* line = new QFrame(page);  // owned by the page
    line->setGeometry(0, height, kPageWidth, 2);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The 2 pixels of the sunken line are added, so the result is 44 or 60, and pages use it as
    // the top of their content.
    return height + 2;
}

QLabel* LeftStrip(QWidget* page, const char* imageName) {
    auto* strip = new QFrame(page);  // owned by the page
    strip->setObjectName(page->objectName() + "_Strip");
    strip->setGeometry(0, 0, kStripWidth, kPageHeight);
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 128));
    strip->setPalette(palette);
    auto* image = new QLabel(strip);  // owned by the strip
    image->setObjectName(imageName);
    // The image leaves 20 pixels above and below, making it 366 high on the 406-pixel page; only
    // this label is returned, to be given the picture.
    image->setGeometry(0, 20, kStripWidth, kPageHeight - 40);
    image->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return image;
}

}  // namespace tavo::form
