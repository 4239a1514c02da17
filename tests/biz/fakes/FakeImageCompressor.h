// An image compressor that answers the way a test asks: at once on the
// calling thread, later on a thread of its own, or never (it drops the
// completion). Its answer is the first `answerFraction` of the data given.
// It counts its calls and records the target sizes it was asked for.
#pragma once

#include "Biz/interfaces/IImageCodec.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace kotest {

class FakeImageCompressor : public ko::IImageCompressor {
public:
    enum class Answer { kAtOnce, kLater, kDropped };

    explicit FakeImageCompressor(Answer answer = Answer::kAtOnce, double answerFraction = 0.25)
        : m_answer(answer), m_fraction(answerFraction) {}
    ~FakeImageCompressor() override {
        std::lock_guard guard(m_lock);
        for (auto& t : m_threads) t.join();
    }

    void lubanImageCompressWithImageData(const std::string& data, double calibratSize,
                                         Finish finish) override {
        ++m_calls;
        std::lock_guard guard(m_lock);
        m_targets.push_back(calibratSize);
        if (!finish) return;
        std::string result = data.substr(0, static_cast<std::size_t>(data.size() * m_fraction));
        switch (m_answer) {
            case Answer::kAtOnce:
                finish(std::move(result));
                break;
            case Answer::kLater:
                m_threads.emplace_back([finish = std::move(finish), result = std::move(result)]() mutable {
                    std::this_thread::yield();
                    finish(std::move(result));
                });
                break;
            case Answer::kDropped:
                break;
        }
    }

    int calls() const { return m_calls; }
    std::vector<double> targets() const {
        std::lock_guard guard(m_lock);
        return m_targets;
    }

private:
    Answer m_answer;
    double m_fraction;
    std::atomic<int> m_calls{0};
    mutable std::mutex m_lock;
    std::vector<double> m_targets;
    std::vector<std::thread> m_threads;
};

}  // namespace kotest
