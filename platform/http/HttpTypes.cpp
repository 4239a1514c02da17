#include "platform/http/HttpTypes.h"

#include <algorithm>
#include <cctype>

namespace ko::http {

namespace {

bool httpHeaderNameEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<std::string> HeaderFields::value(std::string_view name) const {
    for (const auto& [key, value] : m_fields)
        if (httpHeaderNameEquals(key, name)) return value;
    return std::nullopt;
}

void HeaderFields::set(std::string_view name, std::string_view value) {
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
        if (!httpHeaderNameEquals(it->first, name)) continue;
        it->second = std::string(value);
        m_fields.erase(
            std::remove_if(std::next(it), m_fields.end(),
                           [&](const Field& field) { return httpHeaderNameEquals(field.first, name); }),
            m_fields.end());
        return;
    }
    m_fields.emplace_back(std::string(name), std::string(value));
}

void HeaderFields::append(std::string_view name, std::string_view value) {
    for (auto& field : m_fields) {
        if (!httpHeaderNameEquals(field.first, name)) continue;
        field.second += ", ";
        field.second += value;
        return;
    }
    m_fields.emplace_back(std::string(name), std::string(value));
}

void HeaderFields::remove(std::string_view name) {
    m_fields.erase(
        std::remove_if(m_fields.begin(), m_fields.end(),
                       [&](const Field& field) { return httpHeaderNameEquals(field.first, name); }),
        m_fields.end());
}

}  // namespace ko::http
