// ko::ButtonAdapter: the adapter pattern for one button: the button holds the
// adapter's action, the adapter calls its block on a click.
//
// Thread affinity: main thread; the button is held weakly.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace ko {

// A clickable control as the toolkit-free side sees it.
class IButtonView {
public:
    virtual ~IButtonView() = default;
    // Replaces the button's action (none: clicks do nothing).
    virtual void setAction(std::function<void()> action) = 0;
};

class ButtonAdapter : public std::enable_shared_from_this<ButtonAdapter> {
public:
    using BtnClickBlock = std::function<void()>;

    void bindButton(const std::shared_ptr<IButtonView>& button) {
        m_btn = button;
        if (!button) return;
        button->setAction([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->onAction();
        });
    }
    std::shared_ptr<IButtonView> btn() const { return m_btn.lock(); }

    void setBtnClickBlock(BtnClickBlock block) {
        std::lock_guard lock(m_lock);
        m_btnClickBlock = std::move(block);
    }
    BtnClickBlock btnClickBlock() const {
        std::lock_guard lock(m_lock);
        return m_btnClickBlock;
    }

    void onAction() {
        if (BtnClickBlock block = btnClickBlock()) block();
    }

private:
    std::weak_ptr<IButtonView> m_btn;
    mutable std::mutex m_lock;  // the block property is atomic
    BtnClickBlock m_btnClickBlock;
};

}  // namespace ko
