#include "UI/qt/alerts/QtSound.h"

#include "Biz/Log/LogHelper.h"

#include <QFile>
#include <QUrl>

#ifdef KO_HAVE_QT_MULTIMEDIA
#include <QSoundEffect>
#endif

namespace ko {

#ifdef KO_HAVE_QT_MULTIMEDIA
// The end of one play: the sound is released.
static void SoundFinishedPlayingCallback(QSoundEffect* sound) {
    QObject::disconnect(sound, nullptr, nullptr, nullptr);
    sound->deleteLater();
}
#endif

bool QtSound::playAlertSound(const std::string& name) {
    const QString path = QStringLiteral(":/sounds/") + QString::fromStdString(name);
    if (name.find('/') != std::string::npos || !QFile::exists(path)) {
        KO_LOG(LogHelper::kWarning, "no such sound: " + name);
        return false;
    }
#ifdef KO_HAVE_QT_MULTIMEDIA
    auto* sound = new QSoundEffect;
    QObject::connect(sound, &QSoundEffect::playingChanged, sound, [sound] {
        if (!sound->isPlaying()) SoundFinishedPlayingCallback(sound);
    });
    QObject::connect(sound, &QSoundEffect::statusChanged, sound, [sound] {
        if (sound->status() == QSoundEffect::Error) SoundFinishedPlayingCallback(sound);
    });
    sound->setSource(QUrl(QStringLiteral("qrc") + path));
    sound->play();
    return true;
#else
    KO_LOG(LogHelper::kInfo, "sound not played, built without audio: " + name);
    return true;
#endif
}

}  // namespace ko
