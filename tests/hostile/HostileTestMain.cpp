// The hostile-network tests: the client's transfers against a server that
// lies, stalls, resets and floods. Each test starts its own server; the
// process runs with its own HOME, XDG folders and data root.

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Catalogue/FlacWriter.h"
#include "Catalogue/MusicSynth.h"
#include "HostileTest.h"
#include "IsolatedHome.h"

namespace {

QTemporaryDir* g_scratch = nullptr;

}  // namespace

const HostileTrack& hostileTrack() {
    static const HostileTrack track = [] {
        HostileTrack made;
        made.path = g_scratch->filePath(QStringLiteral("track.flac"));
        MusicSynth synth(11, {44100, 16}, 4.0);
        const FlacWriteResult written =
            writeFlac(made.path.toStdString(), synth, {44100, 16}, {"Hostile", "vesk", "Tests", 1});
        if (!written.ok) qFatal("cannot write the test track: %s", written.error.c_str());
        QFile file(made.path);
        if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read the test track back");
        made.bytes = file.readAll();
        made.pcmMd5 = QByteArray(reinterpret_cast<const char*>(written.md5.data()),
                                 qsizetype(written.md5.size()));
        made.frames = written.totalFrames;
        return made;
    }();
    return track;
}

int main(int argc, char** argv) {
    QTemporaryDir home;
    useIsolatedHome(home.path());
    QTemporaryDir scratch;
    g_scratch = &scratch;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
