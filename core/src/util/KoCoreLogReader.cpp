// Decoder of the core's log files: records to pieces, pieces to lines.
//
// Every record is checked before it is used (length, hexadecimal digits,
// whole blocks, padding of a short piece) and the first bad one ends the read
// with a code and a message naming the record and its byte offset; the lines
// before it are kept. Decryption uses the same deployment key as the writer.
#include "util/KoCoreLogReader.h"

#include "util/Cipher.h"
#include "util/KoCoreLogFile.h"

#include "platform/Hex.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace kocore {
namespace {

constexpr int kFullPiece = kLogPieceSize;

// "\n" followed by "YYYY-MM-DD hh:mm:ss.mmm ": how every written line begins.
bool startsWithHead(std::string_view piece) {
    static constexpr std::string_view kShape = "\n0000-00-00 00:00:00.000 ";
    if (piece.size() < kShape.size()) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(piece[i])) != 0;
        if (kShape[i] == '0' ? !digit : piece[i] != kShape[i]) return false;
    }
    return true;
}

struct Piece {
    std::string text;
    bool endsLine = false;
};

class Decoder {
public:
    explicit Decoder(std::string_view bytes) : m_bytes(bytes) {}

    KoCoreLogReader::Result run() {
        std::size_t offset = 0;
        for (int index = 0; offset < m_bytes.size(); ++index) {
            Piece piece;
            if (!decodeRecord(index, offset, piece)) break;
            addPiece(piece);
        }
        if (m_open) flushLine();
        return std::move(m_result);
    }

private:
    bool fail(int code, int index, std::size_t offset, const std::string& what) {
        m_result.error = code;
        m_result.offset = offset;
        m_result.message =
            "record " + std::to_string(index) + " at byte " + std::to_string(offset) + ": " + what;
        return false;
    }

    // Decodes the record at offset and moves offset past it. A record of
    // length 0 yields an empty piece that ends nothing.
    bool decodeRecord(int index, std::size_t& offset, Piece& piece) {
        const std::size_t start = offset;
        if (m_bytes.size() - offset < 4)
            return fail(KoCoreLogReader::kTruncatedRecord, index, start, "cut inside its length");
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= std::uint32_t(static_cast<unsigned char>(m_bytes[offset + i])) << (8 * i);
        offset += 4;
        if (length > static_cast<std::uint32_t>(kLogRecordHexMax))
            return fail(KoCoreLogReader::kRecordTooLong, index, start,
                        "length " + std::to_string(length) + " passes 512");
        if (m_bytes.size() - offset < length)
            return fail(KoCoreLogReader::kTruncatedRecord, index, start,
                        "cut after " + std::to_string(m_bytes.size() - offset) + " of " +
                            std::to_string(length) + " characters");
        const std::string_view hex = m_bytes.substr(offset, length);
        offset += length;
        if (length == 0) {
            ++m_result.skippedRecords;
            piece.endsLine = false;
            return true;
        }
        if (length % (2 * cipher::kBlockSize) != 0)
            return fail(KoCoreLogReader::kNotWholeBlocks, index, start,
                        "length " + std::to_string(length) + " is not whole blocks");
        unsigned char cipherText[kLogRecordHexMax / 2];
        if (!ko::Hex::decodeTo(hex, cipherText, ko::Hex::kLowerOnly))
            return fail(KoCoreLogReader::kNotHex, index, start, "not lowercase hexadecimal");
        unsigned char plain[kLogRecordHexMax / 2];
        const int bytes = cipher::aesDecryptBlocks(cipherText, static_cast<int>(length / 2), plain);
        if (bytes < 0)
            return fail(KoCoreLogReader::kKeyUnavailable, index, start,
                        "no usable log key in the deployment settings");
        return splitPadding(plain, bytes, index, start, piece);
    }

    // Whether plain ends in valid PKCS#7 padding.
    static bool hasPadding(const unsigned char* plain, int bytes) {
        const unsigned char pad = plain[bytes - 1];
        if (pad < 1 || pad > cipher::kBlockSize) return false;
        for (int i = bytes - pad; i < bytes; ++i)
            if (plain[i] != pad) return false;
        return true;
    }

    // A record of fewer than 512 characters is a padded last piece; one of 512
    // is a padded last piece of 240 to 255 bytes when it ends in valid padding,
    // else a full 256-byte piece whose padding block the writer cut off.
    bool splitPadding(const unsigned char* plain, int bytes, int index, std::size_t start, Piece& piece) {
        const auto* text = reinterpret_cast<const char*>(plain);
        const bool padded = hasPadding(plain, bytes);
        if (bytes < kFullPiece && !padded)
            return fail(KoCoreLogReader::kBadPadding, index, start, "bad padding");
        const int length = padded ? bytes - plain[bytes - 1] : bytes;
        piece.text.assign(text, static_cast<std::size_t>(length));
        piece.endsLine = padded;
        return true;
    }

    void addPiece(const Piece& piece) {
        if (!piece.endsLine && piece.text.empty()) return;  // an empty record
        // A line made of full pieces only ends where the next line's head begins.
        if (m_open && startsWithHead(piece.text)) flushLine();
        m_line += piece.text;
        m_open = true;
        if (piece.endsLine) flushLine();
    }

    void flushLine() {
        std::string_view line = m_line;
        if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
        m_result.lines.emplace_back(line);
        m_line.clear();
        m_open = false;
    }

    std::string_view m_bytes;
    KoCoreLogReader::Result m_result;
    std::string m_line;   // pieces of the line being read
    bool m_open = false;  // whether m_line holds a started line
};

}  // namespace

KoCoreLogReader::Result KoCoreLogReader::read(std::string_view bytes) {
    return Decoder(bytes).run();
}

KoCoreLogReader::Result KoCoreLogReader::readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        Result result;
        result.error = kUnreadableFile;
        result.message = "cannot read " + file.string();
        return result;
    }
    return read(bytes);
}

}  // namespace kocore
