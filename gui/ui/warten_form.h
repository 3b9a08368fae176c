#pragma once

#include <QWidget>

#include "foundation/wait_window.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavo {

// The wait window: draws the foundation's wait model, refuses to close while the operation
// runs and hands the cancel button to the model.
class TWartenForm : public QWidget, public WaitWindowView {
  public:
    TWartenForm(TWaitWindow& model, QWidget* owner);
    ~TWartenForm() override;

    void ShowWindow() override;
    void HideWindow() override;
    bool IsWindowVisible() const override;
    void Render(const WaitDisplay& display) override;
    void SetBusyCursor(bool busy) override;

    QLabel* Panel1() const { return panel1_; }
    QProgressBar* balk() const { return balk_; }
    QProgressBar* progressTotal() const { return progressTotal_; }
    QLabel* subLabel() const { return subLabel_; }
    QPushButton* cancelbtn() const { return cancelbtn_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Layout(int clientHeight);

    TWaitWindow& model_;
    QLabel* panel1_;
    QProgressBar* balk_;
    QProgressBar* progressTotal_;
    QLabel* subLabel_;
    QPushButton* cancelbtn_;
    QPushButton* pauseBtn_;
};

// The wait window is created on first use, owned by the given window.
void InstallWaitWindow(QWidget* owner);

}  // namespace tavo
