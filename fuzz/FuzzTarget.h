// KO_FUZZ_TARGET(Name) { ... } defines one fuzz target over (data, size).
//
// Built with -DKO_FUZZ_STANDALONE (make fuzz, clang + libFuzzer) the target is
// the binary's LLVMFuzzerTestOneInput. Built into a unit-test binary it joins
// a registry that FuzzSeedsTest runs over the seed corpus fuzz/corpus/<Name>/
// and over a fixed set of derived inputs, so every target is exercised by CI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace kofuzz {

using Entry = int (*)(const uint8_t* data, std::size_t size);

inline std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> targets;
    return targets;
}

struct Registrar {
    Registrar(const char* name, Entry entry) { registry()[name] = entry; }
};

}  // namespace kofuzz

#ifdef KO_FUZZ_STANDALONE
#define KO_FUZZ_REGISTER(name)                                                     \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) { \
        return koFuzz_##name(data, size);                                          \
    }
#else
#define KO_FUZZ_REGISTER(name) static const ::kofuzz::Registrar koFuzzRegistrar_##name(#name, &koFuzz_##name);
#endif

#define KO_FUZZ_TARGET(name)                                         \
    static int koFuzz_##name(const uint8_t* data, std::size_t size); \
    KO_FUZZ_REGISTER(name)                                           \
    static int koFuzz_##name(const uint8_t* data, std::size_t size)
