#include "UI/qt/alerts/KoAlert.h"

#include "UI/qt/alerts/CaptureListing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ko {
namespace {

constexpr int kAlertTextWidth = 320;

QLabel* alertLabel(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFixedWidth(kAlertTextWidth);
    return label;
}

}  // namespace

KoAlert::KoAlert(AlertContent content, Qt::WindowModality modality, QWidget* parent,
                 std::shared_ptr<CaptureExclusion> exclusion)
    : QDialog(parent), m_content(std::move(content)), m_exclusion(std::move(exclusion)) {
    setWindowModality(modality);
    setWindowTitle(QString::fromStdString(m_content.messageText));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* message = alertLabel(m_content.messageText, this);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setObjectName("alertMessage");
    auto* informative = alertLabel(m_content.informativeText, this);
    informative->setObjectName("alertInformative");
    informative->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->addWidget(message);
    texts->addWidget(informative);
    auto* body = new QHBoxLayout;
    body->addWidget(icon);
    body->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (m_content.hasAlternateButton()) {
        m_alternate = new QPushButton(QString::fromStdString(m_content.alternateButton), this);
        m_alternate->setAutoDefault(false);
        QObject::connect(m_alternate, &QPushButton::clicked, this, [this] { done(0); });
        buttons->addWidget(m_alternate);
    }
    m_default = new QPushButton(QString::fromStdString(m_content.defaultButton), this);
    m_default->setDefault(true);
    QObject::connect(m_default, &QPushButton::clicked, this, [this] { done(1); });
    buttons->addWidget(m_default);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_default->setFocus();

    QObject::connect(this, &QDialog::finished, this, [this](int result) {
        if (auto completion = std::exchange(m_completion, nullptr)) completion(result);
    });
}

KoAlert::~KoAlert() {
    unlistForCapture(m_exclusion, this);
}

void KoAlert::present() {
    if (windowModality() == Qt::WindowModal) {
        open();
        return;
    }
    show();
    raise();
    activateWindow();
}

void KoAlert::reject() {
    done(m_content.hasAlternateButton() ? 0 : 1);
}

void KoAlert::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    updateExclusion();
}

void KoAlert::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    unlistForCapture(m_exclusion, this);
}

void KoAlert::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    updateExclusion();
}

void KoAlert::updateExclusion() {
    if (!m_exclusion || m_content.sharingType != 0 || !isVisible()) return;
    listForCapture(m_exclusion, this, frameGeometry());
}

}  // namespace ko
