// ko::AttributedText: text in runs, each run with its own optional foreground
// colour: the toolkit-free form of the attributed strings that the business
// layer hands to the views, which turn it into their own rich text.
//
// A plain value: copyable between queues, no behaviour beyond building and
// reading the runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ko {

// A colour as 8-bit red, green, blue and alpha.
struct TextColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    friend bool operator==(const TextColor&, const TextColor&) = default;
};

class AttributedText {
public:
    struct Run {
        std::string text;  // UTF-8
        std::optional<TextColor> foreground;

        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedText() = default;
    // One run without attributes (none at all for the empty text).
    explicit AttributedText(std::string text) { append(std::move(text)); }

    // Appends a run; the empty text adds nothing.
    void append(std::string text, std::optional<TextColor> foreground = std::nullopt) {
        if (!text.empty()) m_runs.push_back({std::move(text), foreground});
    }

    const std::vector<Run>& runs() const { return m_runs; }

    // The text of all runs, without attributes.
    std::string string() const {
        std::string all;
        for (const Run& run : m_runs) all += run.text;
        return all;
    }

    friend bool operator==(const AttributedText&, const AttributedText&) = default;

private:
    std::vector<Run> m_runs;
};

}  // namespace ko
