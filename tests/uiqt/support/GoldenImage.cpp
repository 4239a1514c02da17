// See GoldenImage.h. Images are compared as ARGB32 at their pixel size; the
// device pixel ratio is part of the name the caller picks ("...@2x").
#include "uiqt/support/GoldenImage.h"

#include "support/TestEnvironment.h"

#include <QColor>
#include <QDir>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kotest {
namespace {

bool updatingGoldens() {
    const char* value = std::getenv("UPDATE_GOLDENS");
    return value && std::strcmp(value, "1") == 0;
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

::testing::AssertionResult matchesGolden(const QImage& actualImage, const std::string& name) {
    const QImage actual = actualImage.convertToFormat(QImage::Format_ARGB32);
    const std::string goldenPath = sourcePath("tests/data/ui/golden/" + name + ".png");
    if (updatingGoldens()) {
        std::filesystem::create_directories(std::filesystem::path(goldenPath).parent_path());
        if (!actual.save(qs(goldenPath), "PNG"))
            return ::testing::AssertionFailure() << "cannot write " << goldenPath;
        return ::testing::AssertionSuccess() << "rewrote " << goldenPath;
    }
    const std::string failures = buildPath("uiqt-failures");
    std::filesystem::create_directories(failures);
    const std::string actualPath = failures + "/" + name + ".actual.png";
    const std::string diffPath = failures + "/" + name + ".diff.png";

    QImage golden(qs(goldenPath));
    if (golden.isNull()) {
        actual.save(qs(actualPath), "PNG");
        return ::testing::AssertionFailure() << "no golden image " << goldenPath << " (actual written to "
                                             << actualPath << "; UPDATE_GOLDENS=1 records it)";
    }
    golden = golden.convertToFormat(QImage::Format_ARGB32);
    if (golden.size() != actual.size()) {
        actual.save(qs(actualPath), "PNG");
        return ::testing::AssertionFailure()
               << name << ": size " << actual.width() << "x" << actual.height()
               << " differs from the golden's " << golden.width() << "x" << golden.height()
               << " (actual written to " << actualPath << ")";
    }
    QImage diff(actual.size(), QImage::Format_ARGB32);
    long long differing = 0;
    int worst = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const QRgb* g = reinterpret_cast<const QRgb*>(golden.constScanLine(y));
        QRgb* d = reinterpret_cast<QRgb*>(diff.scanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            const int delta =
                std::max({std::abs(qRed(a[x]) - qRed(g[x])), std::abs(qGreen(a[x]) - qGreen(g[x])),
                          std::abs(qBlue(a[x]) - qBlue(g[x])), std::abs(qAlpha(a[x]) - qAlpha(g[x]))});
            worst = std::max(worst, delta);
            if (delta > kChannelTolerance) {
                ++differing;
                d[x] = qRgb(255, 0, 0);
            } else {
                const int grey = qGray(a[x]) / 4 + 160;
                d[x] = qRgb(grey, grey, grey);
            }
        }
    }
    const long long allowed = static_cast<long long>(kDifferingShare * actual.width() * actual.height());
    if (differing > allowed) {
        actual.save(qs(actualPath), "PNG");
        diff.save(qs(diffPath), "PNG");
        return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ (at most "
                                             << allowed << " may; worst channel difference " << worst
                                             << "); actual " << actualPath << ", diff " << diffPath;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kotest
