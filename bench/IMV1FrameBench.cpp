// IMV1 frame speed, from 100 B to 1 MiB: encoding data frames, decoding
// them, and the AES-ECB step alone. Target: AES at or above 1 GB/s on
// incompressible data (BM_AesEcb). Packets above 1,024 bytes are compressed
// on send and a compressed payload may not pass 64 KiB, so the large encode
// cases use text; decoding takes frames up to 1 MiB as the server sends them
// (encrypted, not compressed).
#include "wire/IMV1Frame.h"
#include "wire/IMV1FrameCutter.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using kocore::IMRSA;
using Bytes = std::vector<uint8_t>;

Bytes randomBytes(std::size_t n) {
    std::mt19937 gen(42);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(gen());
    return out;
}

Bytes textBytes(std::size_t n) {
    static const char words[] = "<msg><content type=\"text\">hello from the bench</content></msg>\r\n";
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(words[i % (sizeof words - 1)]);
    return out;
}

// A key holder with a public-account key installed (key type 1): the same
// AES-ECB path as the session key, without an RSA handshake.
std::unique_ptr<IMRSA> keyedRsa() {
    auto rsa = std::make_unique<IMRSA>(kocore::IMRSAKeys{});
    rsa->generateNRawKey();
    const Bytes serverKey = randomBytes(16);
    Bytes sealed(16);
    std::size_t n = 0;
    rsa->aesEncryptKey_PA_Request(serverKey, sealed, &n);
    rsa->aesDecrptData_PA_Resp(sealed);
    return rsa;
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : {100, 1024, 4096, 65536, 1 << 20}) b->Arg(n);
}

void BM_AesEcb(benchmark::State& state) {
    auto rsa = keyedRsa();
    const Bytes in = randomBytes(static_cast<std::size_t>(state.range(0)));
    Bytes out(in.size() + 16);
    for (auto _ : state) {
        std::size_t n = 0;
        benchmark::DoNotOptimize(rsa->aesEncrptDatawithType(in, out, &n, IMRSA::kPublicAccountServerKey));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AesEcb)->Apply(sizes);

// Encodes one packet of the given size per iteration, public-account framing.
void encodePackets(benchmark::State& state, const Bytes& packet) {
    auto rsa = keyedRsa();
    kocore::IMRSAFrameCipher cipher(*rsa);
    kocore::IMV1Frame codec;
    kocore::IMV1Frame::DataOptions options;
    options.destination = kocore::MDT_PUBLIC_ACCOUNT;
    for (auto _ : state) {
        kocore::FrameBytes frame;
        benchmark::DoNotOptimize(codec.encodeData(packet, options, cipher, &frame));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_EncodeText(benchmark::State& state) {
    encodePackets(state, textBytes(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_EncodeText)->Apply(sizes);

void BM_EncodeIncompressible(benchmark::State& state) {
    encodePackets(state, randomBytes(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_EncodeIncompressible)->Arg(100)->Arg(1024)->Arg(4096)->Arg(60000);

// Cuts and opens one encrypted, uncompressed frame of the given payload size.
void BM_DecodeFrame(benchmark::State& state) {
    auto rsa = keyedRsa();
    kocore::IMRSAFrameCipher cipher(*rsa);
    kocore::IMV1Frame codec;
    const auto n = static_cast<std::size_t>(state.range(0));
    const Bytes packet = randomBytes(n);
    Bytes frame(40 + (n + 15) / 16 * 16);
    std::size_t sealed = 0;
    rsa->aesEncrptDatawithType(packet, std::span<uint8_t>(frame).subspan(40), &sealed,
                               IMRSA::kPublicAccountServerKey);
    kocore::IMV1Header h;
    h.ctFlag = (kocore::IMV1Header::kTypePublicAccountData << 6) | 0x0F;
    h.nSrcDataLen = h.nZipDataLen = static_cast<uint32_t>(n);
    h.nDestDataLen = static_cast<uint32_t>(sealed);
    h.write(frame.data());
    for (auto _ : state) {
        const auto decoded = codec.decodeData(frame, cipher);
        benchmark::DoNotOptimize(decoded.data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecodeFrame)->Apply(sizes);

}  // namespace
