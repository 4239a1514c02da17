// ko::KoAlert: the application's alert dialog: a bold message, the
// informative text shown as plain text (never interpreted), a default button
// (Return) and an optional alternate button (Escape). It is window-modal over
// its parent (the closest this desktop has to a sheet) or application-modal,
// and it is never run in a nested loop (present()): its answer
// goes to the completion once, 1 for the default button and 0 for the
// alternate one; a one-button alert answers 1 however it is closed. With
// sharing type 0 its frame is listed in the capture exclusion while shown.
//
// Thread affinity: GUI thread only.
#pragma once

#include "UI/ports/CaptureExclusion.h"
#include "UI/ports/IAlertPresenter.h"

#include <QDialog>

#include <functional>
#include <memory>

class QPushButton;

namespace ko {

class KoAlert : public QDialog {
public:
    KoAlert(AlertContent content, Qt::WindowModality modality, QWidget* parent,
            std::shared_ptr<CaptureExclusion> exclusion = nullptr);
    ~KoAlert() override;

    const AlertContent& content() const { return m_content; }
    QPushButton* defaultButton() const { return m_default; }
    QPushButton* alternateButton() const { return m_alternate; }
    // Called once with the answer when the alert ends.
    void setCompletion(std::function<void(int)> completion) { m_completion = std::move(completion); }

    // Shows it with its modality and returns at once (QDialog::open() would
    // make every alert window-modal).
    void present();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void updateExclusion();

    AlertContent m_content;
    std::shared_ptr<CaptureExclusion> m_exclusion;
    std::function<void(int)> m_completion;
    QPushButton* m_default = nullptr;
    QPushButton* m_alternate = nullptr;
};

}  // namespace ko
