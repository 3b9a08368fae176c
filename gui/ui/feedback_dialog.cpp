/*
 * Builds and runs the feedback question: one radio button per requested kind of message, a subject
 * line, and OK and Cancel buttons. OK stays disabled until the trimmed subject has at least
 * kFilledLength characters, checked again on each text change. Execute shows the dialog modally
 * and, only when it is accepted, returns the checked kind's text and the trimmed subject.
 */
#include "gui/ui/feedback_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/app_info.h"
#include "gui/ui/dialog_focus.h"
#include "gui/ui/message_dlg_pictures.h"
#include "gui/ui/text_scale.h"
#include "gui/ui/ui_style.h"

namespace tavo {

TFeedbackDialog::TFeedbackDialog(const FeedbackRequest& request)
    : window_(std::make_unique<QDialog>()), itemTexts_(request.items) {
    window_->setObjectName("TFeedbackDialog");
    window_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window_->setModal(true);
    window_->setWindowTitle(QString::fromStdString(request.caption));
    QFont font = window_->font();
    font.setPointSizeF(FormPoints(10));
    window_->setFont(font);

    auto* layout = new QVBoxLayout(window_.get());
    auto* group = new QGroupBox("Mitteilungsart", window_.get());
    group->setObjectName("Mitteilungsart");
    auto* groupLayout = new QVBoxLayout(group);
    for (size_t i = 0; i < request.items.size(); ++i) {
        auto* item = new QRadioButton(QString::fromStdString(request.items[i]), group);
        item->setObjectName(QString("Mitteilungsart%1").arg(i));
        // The first kind starts checked, and radio buttons sharing the group box exclude each
        // other, so one kind stays chosen whenever there are items.
        item->setChecked(i == 0);
        groupLayout->addWidget(item);
        items_.push_back(item);
    }
    layout->addWidget(group);

    auto* caption = new QLabel("Betreff:", window_.get());
    subject_ = new QLineEdit(window_.get());
    subject_->setObjectName("Betreff");
    caption->setBuddy(subject_);
    layout->addWidget(caption);
    layout->addWidget(subject_);

    auto* note = new QLabel("(danach wird Ihr E-Mail-Programm aufgerufen)", window_.get());
    note->setObjectName("Hinweis");
    QFont small = note->font();
    small.setPointSizeF(FormPoints(8));
    note->setFont(small);
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok_ = new QPushButton(QString::fromStdString(AppInfo.CaptionOk), window_.get());
    ok_->setObjectName("OkButton");
    ok_->setIcon(PictureIcon(bi_ok));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QString::fromStdString(AppInfo.CaptionCancel), window_.get());
    cancel_->setObjectName("CancelButton");
    cancel_->setIcon(PictureIcon(bi_cancel));
    buttons->addWidget(ok_);
    buttons->addSpacing(20);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    layout->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QObject::connect(subject_, &QLineEdit::textChanged, [this] { UpdateOkButton(); });
    QObject::connect(ok_, &QPushButton::clicked, window_.get(), &QDialog::accept);
    QObject::connect(cancel_, &QPushButton::clicked, window_.get(), &QDialog::reject);
    // Sets the starting state: the subject is empty, so OK starts disabled.
    UpdateOkButton();
}

TFeedbackDialog::~TFeedbackDialog() = default;

void TFeedbackDialog::UpdateOkButton() {
    // Surrounding whitespace does not count: " a " trims to "a", length 1, below 2, so OK stays
    // off.
    ok_->setEnabled(subject_->text().trimmed().length() >= kFilledLength);
}

std::optional<FeedbackAnswer> TFeedbackDialog::Execute() {
    ApplyUiStyleToOpenForms();
    // Cancel, Esc and the close box all reject, which gives no answer.
    if (ExecKeepingKeyboard(*window_) != QDialog::Accepted) return std::nullopt;
    FeedbackAnswer answer;
    // Takes the checked button's text; with no items, item keeps FeedbackAnswer's default.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->isChecked()) answer.item = itemTexts_[i];
    answer.subject = subject_->text().trimmed().toStdString();
    return answer;
}

}  // namespace tavo
