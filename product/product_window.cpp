/*
 * Fills a given widget as the product's window: a word-wrapped label with the text and a close
 * button below it, both children of the window, so Qt deletes them along with it.
 */
#include "product/product_window.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

void BuildProductWindow(QWidget& window, const std::string& title, const std::string& text) {
    window.setObjectName("TavoMain");
    window.setWindowTitle(QString::fromStdString(title));
    auto* layout = new QVBoxLayout(&window);  // owned by the window
    auto* label = new QLabel(&window);
    label->setObjectName("Info");
    label->setWordWrap(true);
    label->setText(QString::fromStdString(text));
    layout->addWidget(label);
    // The object names let the window and its parts be found by name.
    auto* close = new QPushButton(QString::fromUtf8("Schließen"), &window);
    close->setObjectName("closebtn");
    // A click closes the window itself.
    QObject::connect(close, &QPushButton::clicked, &window, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    window.resize(420, 170);
}

}  // namespace tavo
