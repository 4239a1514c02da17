// Fakes for the coordinator's alerts, popovers and sounds: a presenter that
// records every alert with where it attached and keeps its completion, fake
// popover windows, and a main window controller with a torn-out chat window.
#pragma once

#include "ui/UiTestKit.h"

namespace alerttest {

class FakePopover : public ko::IPopover {
public:
    explicit FakePopover(ko::PopoverSpec spec) : spec(std::move(spec)) {}
    ko::Rect frame() const override {
        return {origin.x, origin.y, spec.contentSize.width,
                spec.contentSize.height + (spec.hasArrow ? spec.arrowHeight : 0)};
    }
    void setOrigin(const ko::Point& point) override { origin = point; }
    void orderFront() override {
        visible = true;
        ++shown;
    }
    bool isVisible() const override { return visible; }
    void close() override {
        visible = false;
        ++faded;
    }
    void closeNow() override {
        visible = false;
        ++closedAtOnce;
    }
    ko::PopoverSpec spec;
    ko::Point origin;
    bool visible = false;
    int shown = 0;
    int faded = 0;
    int closedAtOnce = 0;
};

struct ShownAlert {
    ko::AlertContent alert;
    ko::AlertAttachment where;
    ko::IAlertPresenter::Completion completion;
};

class FakeAlertPresenter : public ko::IAlertPresenter {
public:
    void presentAlert(const ko::AlertContent& alert, const ko::AlertAttachment& where,
                      Completion completion) override {
        alerts.push_back({alert, where, std::move(completion)});
    }
    std::shared_ptr<ko::IPopover> makePopover(const ko::PopoverSpec& spec) override {
        popovers.push_back(std::make_shared<FakePopover>(spec));
        return popovers.back();
    }
    // Every character is 7 points wide and a half, so widths are not whole.
    double textWidth(const std::string& text, double pointSize) const override {
        return text.empty() ? 0 : static_cast<double>(text.size()) * pointSize / 2 + 0.5;
    }
    void animateWindowOrigin(const std::shared_ptr<ko::IWindowView>& window, std::vector<ko::Point> keyFrames,
                             std::chrono::milliseconds duration) override {
        animations.push_back({window, std::move(keyFrames), duration});
    }
    int visiblePopovers() const {
        return static_cast<int>(std::count_if(popovers.begin(), popovers.end(),
                                              [](const auto& popover) { return popover->isVisible(); }));
    }

    struct Animation {
        std::shared_ptr<ko::IWindowView> window;
        std::vector<ko::Point> keyFrames;
        std::chrono::milliseconds duration;
    };
    std::vector<ShownAlert> alerts;
    std::vector<std::shared_ptr<FakePopover>> popovers;
    std::vector<Animation> animations;
};

class FakeSound : public ko::ISound {
public:
    bool playAlertSound(const std::string& name) override {
        played.push_back(name);
        return true;
    }
    std::vector<std::string> played;
};

class AlertsTornOutChat : public ko::IPopUpChatWndController {
public:
    std::shared_ptr<ko::IWindowView> window() const override { return view; }
    std::shared_ptr<ko::IChatViewController> chatViewController() const override { return nullptr; }
    std::shared_ptr<ko::IChatEditorViewController> chatEditorVC() const override { return nullptr; }
    std::shared_ptr<uitest::FakeWindowView> view = std::make_shared<uitest::FakeWindowView>("torn", nullptr);
};

class AlertsMultiChat : public ko::IMultiChatViewManager {
public:
    std::shared_ptr<ko::IPopUpChatWndController> chatKeyWindow() const override {
        return torn->view->isKey() ? torn : nullptr;
    }
    std::shared_ptr<ko::IPopUpChatWndController> hasPopChatObj(const std::string&) const override {
        return nullptr;
    }
    std::shared_ptr<AlertsTornOutChat> torn = std::make_shared<AlertsTornOutChat>();
};

class AlertsChatWindowController : public ko::IV2ChatWindowController {
public:
    explicit AlertsChatWindowController(std::shared_ptr<uitest::Trace> trace)
        : view(std::make_shared<uitest::FakeWindowView>("main", trace)), trace(std::move(trace)) {}
    std::shared_ptr<ko::IWindowView> window() const override { return view; }
    void showWindow() override {
        trace->add("chat.showWindow");
        view->showAndMakeKey();
    }
    void close() override { view->close(); }
    std::shared_ptr<ko::IChatViewController> chatViewController() const override { return nullptr; }
    std::shared_ptr<ko::ILeftPanelViewController> leftPanelViewController() const override { return nullptr; }
    std::shared_ptr<ko::IMultiChatViewManager> multiChatViewManager() const override { return multiChat; }
    FirstResponder firstResponder() const override { return FirstResponder::kOther; }
    void loginDidSuccess() override { trace->add("chat.loginDidSuccess"); }
    void refreshGif() override {}
    void switchToRecentChatPanel() override {}
    void switchToConfRecordPanel() override {}
    ko::Rect getEmotionIconRect() const override { return emotionIcon; }

    std::shared_ptr<uitest::FakeWindowView> view;
    std::shared_ptr<uitest::Trace> trace;
    std::shared_ptr<AlertsMultiChat> multiChat = std::make_shared<AlertsMultiChat>();
    ko::Rect emotionIcon{40, 500, 20, 20};
};

// A loaded facade whose main window controller is the fake above, with the
// presenter and sound installed.
class AlertsTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto ports = ko::uiPorts();
        ports.alerts = presenter;
        ports.sound = sound;
        ko::installUiPorts(ports);
        windows->overrides["V2ChatWindowController"] = [this] {
            chat = std::make_shared<AlertsChatWindowController>(scenario->trace);
            return chat;
        };
    }
    std::shared_ptr<ko::UIManager> load() {
        ko::Facade::sharedInstance().load();
        return ko::Facade::sharedInstance().uiManager();
    }
    // Makes the torn-out chat window the key one.
    void makeTornOutKey(const ko::Rect& frame) {
        chat->view->key = false;
        chat->multiChat->torn->view->rect = frame;
        chat->multiChat->torn->view->key = true;
    }

    std::shared_ptr<FakeAlertPresenter> presenter = std::make_shared<FakeAlertPresenter>();
    std::shared_ptr<FakeSound> sound = std::make_shared<FakeSound>();
    std::shared_ptr<AlertsChatWindowController> chat;
};

}  // namespace alerttest
