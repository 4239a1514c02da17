// Progress and cancellation control. The progress map holds one entry per
// contributor; every read and write of it, and of the portion left, happens
// under m_lock, and events are fired after the lock is released, so listeners
// may publish, split or read freely.
//
// Controls are keyed by a process-wide id rather than by their address: an
// address can be reused by a later child once an earlier one is gone, and its
// entry would then be overwritten with 0, losing the finished child's share.
//
// Listeners hold their controls weakly and are bound to a host (the control
// for its cancel listener, the parent for a child listener), so they end when
// that control goes away.
#include "Biz/Framework/ExecutionControl.h"

#include "Biz/Framework/BlockOperationHelper.h"
#include "Biz/Framework/Block_IEventListener.h"
#include "Biz/Framework/GlobalExceptionHandler.h"
#include "Biz/Log/LogHelper.h"

#include <any>
#include <cmath>

namespace ko {
namespace {

std::int64_t nextControlId() {
    static std::atomic<std::int64_t> counter{0};
    return ++counter;
}

// The caller's data as an object to add "percentage" to.
nlohmann::ordered_json dataObject(const nlohmann::ordered_json& data) {
    if (data.is_object()) return data;
    if (!data.is_null())
        LogHelper::logWithLevel(LogHelper::kError, "ExecutionControl::doPublishProgress",
                                "progress data is not a dictionary; published without it");
    return nlohmann::ordered_json::object();
}

// The "percentage" a child published, 0 when absent or not a number.
double percentageOf(const std::any& data) {
    const auto* json = std::any_cast<nlohmann::ordered_json>(&data);
    if (!json || !json->is_object()) return 0.0;
    const auto found = json->find(ExecutionControl::kPercentageKey);
    return found != json->end() && found->is_number() ? found->get<double>() : 0.0;
}

}  // namespace

std::shared_ptr<ExecutionControl> ExecutionControl::create(const std::shared_ptr<EventPort>& onCancel,
                                                           std::weak_ptr<void> bindObject) {
    auto control = std::make_shared<ExecutionControl>(PassKey{}, onCancel, std::move(bindObject));
    control->listenForCancel();
    return control;
}

ExecutionControl::ExecutionControl(PassKey, std::weak_ptr<EventPort> onCancel, std::weak_ptr<void> bindObject)
    : m_controlId(nextControlId()),
      m_onProgressUpdate(EventPort::create(static_cast<const void*>(this))),
      m_onCancel(std::move(onCancel)),
      m_bindObject(std::move(bindObject)) {
    m_progressMap.setValue(0.0, m_controlId);
}

ExecutionControl::~ExecutionControl() {
    // Listeners bound here reach this control's members: end them before the members go.
    disposeResources();
}

void ExecutionControl::listenForCancel() {
    const std::shared_ptr<EventPort> source = m_onCancel.lock();
    if (!source) return;
    std::weak_ptr<ExecutionControl> weakSelf = weak_from_this();
    source->bindEventListener(Block_IEventListener::create([weakSelf](const void*, const std::any&) {
                                  if (auto self = weakSelf.lock()) self->setIsCanceled(true);
                              }),
                              this);
}

std::shared_ptr<void> ExecutionControl::bindObject() const {
    std::lock_guard guard(m_lock);
    return m_bindObject.lock();
}

void ExecutionControl::setBindObject(std::weak_ptr<void> bindObject) {
    std::lock_guard guard(m_lock);
    m_bindObject = std::move(bindObject);
}

double ExecutionControl::totalPortionLeft() const {
    std::lock_guard guard(m_lock);
    return m_totalPortionLeft;
}

void ExecutionControl::setTotalPortionLeft(double totalPortionLeft) {
    std::lock_guard guard(m_lock);
    m_totalPortionLeft = totalPortionLeft;
}

ExecutionControl::ProgressMap ExecutionControl::progressMap() const {
    std::lock_guard guard(m_lock);
    return m_progressMap;
}

void ExecutionControl::setProgressMap(ProgressMap progressMap) {
    std::lock_guard guard(m_lock);
    m_progressMap = std::move(progressMap);
}

void ExecutionControl::publishProgress(double percent, const nlohmann::ordered_json& data) {
    {
        std::lock_guard guard(m_lock);
        m_progressMap.setValue(m_totalPortionLeft * percent / 100.0, m_controlId);
    }
    doPublishProgress(data);
}

void ExecutionControl::doPublishProgress(const nlohmann::ordered_json& data) {
    double sum = 0.0;
    {
        std::lock_guard guard(m_lock);
        for (const auto& entry : m_progressMap.array()) sum += entry.value;
    }
    nlohmann::ordered_json published = dataObject(data);
    published[kPercentageKey] = sum;
    EventPort::fireEvent(m_onProgressUpdate, static_cast<const void*>(this), std::any(std::move(published)));
}

std::shared_ptr<IExecutionControl> ExecutionControl::getSplitControl(double portion) {
    return getSplitExecutionControl(portion);
}

std::shared_ptr<ExecutionControl> ExecutionControl::getSplitExecutionControl(double portion) {
    std::weak_ptr<void> bind;
    {
        std::lock_guard guard(m_lock);
        if (!(portion > 0)) portion = 0;  // also NaN
        portion = std::min(portion, m_totalPortionLeft);
        m_totalPortionLeft -= portion;
        bind = m_bindObject;
    }
    auto child = create(m_onCancel.lock(), std::move(bind));
    child->setIsCanceled(isCancelled());
    {
        std::lock_guard guard(m_lock);
        m_progressMap.setValue(0.0, child->controlId());
    }
    listenToChild(child, portion);
    return child;
}

void ExecutionControl::listenToChild(const std::shared_ptr<ExecutionControl>& child, double portion) {
    std::weak_ptr<ExecutionControl> weakParent = weak_from_this();
    const std::int64_t childKey = child->controlId();
    auto listener =
        Block_IEventListener::create([weakParent, childKey, portion](const void*, const std::any& data) {
            BlockOperationHelper::runGuarded(
                [&] {
                    const std::shared_ptr<ExecutionControl> parent = weakParent.lock();
                    if (!parent) return;
                    {
                        std::lock_guard guard(parent->m_lock);
                        parent->m_progressMap.setValue(percentageOf(data) * portion / 100.0, childKey);
                    }
                    const auto* json = std::any_cast<nlohmann::ordered_json>(&data);
                    parent->doPublishProgress(json ? *json : nlohmann::ordered_json());
                },
                __FILE__, __LINE__, GlobalExceptionHandler::sharedInstance().get());
        });
    child->onProgressUpdate()->bindEventListener(std::move(listener), this);
}

}  // namespace ko
