/*
 * Runs the command-line codec binary as a child process for each subcommand and checks its
 * standard output, standard error and exit code. Input comes either as arguments or on standard
 * input.
 */
#include <gtest/gtest.h>

#include <QProcess>

namespace {

struct CodecRun {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Standard input is closed right after writing, so commands that read it see end of file. The wait
// gives up after ten seconds, and both outputs are read only after that.
CodecRun codec(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(VESK_CODEC_PATH), arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

}  // namespace

TEST(CodecTool, CommandsFromArgumentsAndStandardInput) {
    struct Case {
        QStringList arguments;
        QByteArray input;
        QByteArray output;
    };
    // Text results end in a newline, while base64-decode and gb18030-to-utf8 write only raw bytes.
    // xor-scramble of A with key A is one zero byte, shown as AA==. The hash-string value is the
    // one HashString gives for ab.
    const Case cases[] = {
        {{"dol-encrypt", "--key", "Cf4nW8pT", "x"}, {}, "CyO8ASgcZOo=\n"},
        {{"dol-decrypt", "--key", "Cf4nW8pT"}, "CyO8ASgcZOo=\n", "x\n"},
        {{"base64-encode"}, "AB", "QUI=\n"},
        {{"base64-decode", "QUJD"}, {}, "ABC"},
        {{"xor-scramble", "--key", "A"}, "A", "AA==\n"},
        {{"hash-string", "ab"}, {}, "6363201\n"},
        {{"md5", "abc"}, {}, "900150983cd24fb0d6963f7d28e17f72\n"},
        {{"gb18030-to-utf8"}, "\xd6\xd0", "\xe4\xb8\xad"},
    };
    for (const Case& c : cases) {
        const CodecRun run = codec(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, 0) << c.arguments.join(u' ').toStdString() << run.err.toStdString();
        EXPECT_EQ(run.out, c.output) << c.arguments.join(u' ').toStdString();
    }
}

TEST(CodecTool, ErrorsGoToStandardErrorWithAFailingExit) {
    const QStringList failing[] = {
        {"dol-encrypt", "--key", "short", "x"}, {"base64-decode", "QUJ"}, {"nonsense"}, {}};
    for (const QStringList& arguments : failing) {
        const CodecRun run = codec(arguments);
        EXPECT_NE(run.exitCode, 0) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(run.err.isEmpty());
    }
}
