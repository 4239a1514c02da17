// See OffscreenQt.h. The environment is set while the binary loads, before
// main(), so that nothing Qt reads later can see the developer's own desktop
// settings; the application object is built when the tests start.
#include "uiqt/support/OffscreenQt.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QStyle>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace kotest {
namespace {

// A folder of this user's for the fontconfig file and its cache, kept between
// test processes so the fonts are scanned once.
std::string offscreenScratchDir() {
    const std::string dir = "/tmp/ko-uiqt-" + std::to_string(getuid());
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

void writeFontConfig(const std::string& dir) {
    std::ifstream in(sourcePath("tests/data/ui/fonts.conf"));
    std::stringstream text;
    text << in.rdbuf();
    std::string conf = text.str();
    const std::string marker = "@CACHE_DIR@";
    for (auto at = conf.find(marker); at != std::string::npos; at = conf.find(marker, at))
        conf.replace(at, marker.size(), dir + "/fontcache");
    const std::string file = dir + "/fonts.conf";
    const std::string temporary = file + "." + std::to_string(getpid());
    std::ofstream(temporary) << conf;
    std::filesystem::rename(temporary, file);
    setenv("FONTCONFIG_FILE", file.c_str(), 1);
}

class OffscreenQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string dir = offscreenScratchDir();
        writeFontConfig(dir);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        m_app = new QApplication(m_argc, m_argv);
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(lightTestPalette());
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        for (Qt::UIEffect effect : {Qt::UI_General, Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo,
                                    Qt::UI_AnimateTooltip, Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox})
            QApplication::setEffectEnabled(effect, false);
        QApplication::setCursorFlashTime(0);
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

private:
    int m_argc = 1;
    char m_name[16] = "ko_uiqt_tests";
    char* m_argv[2] = {m_name, nullptr};
    QApplication* m_app = nullptr;
};

const bool g_offscreenRegistered = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    setenv("QT_FONT_DPI", "96", 1);
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    unsetenv("QT_QPA_PLATFORMTHEME");
    unsetenv("QT_STYLE_OVERRIDE");
    setenv("TZ", "UTC", 1);
    tzset();
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LANGUAGE");
    ::testing::AddGlobalTestEnvironment(new OffscreenQtEnvironment);
    return true;
}();

}  // namespace

QPalette lightTestPalette() {
    return QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
}

QPalette darkTestPalette() {
    QPalette p;
    const QColor window(0x2b, 0x2d, 0x31), base(0x1e, 0x1f, 0x22), text(0xe6, 0xe6, 0xe6);
    const QColor disabledText(0x80, 0x80, 0x80), highlight(0x3d, 0x8b, 0xfd);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Light, window.lighter(150));
    p.setColor(QPalette::Midlight, window.lighter(125));
    p.setColor(QPalette::Mid, window.darker(120));
    p.setColor(QPalette::Dark, window.darker(150));
    p.setColor(QPalette::Shadow, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

}  // namespace kotest
