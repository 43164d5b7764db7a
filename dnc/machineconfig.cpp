/*
 * Reads and writes one machine's ".cfg" settings file and names machines after their files. Each
 * typed getter reads its key through value(), which falls back to defaultValue: the edit text
 * colour for colours, the current machine's root folder for paths, otherwise a fixed table. read()
 * gathers all getters into a MachineSettings and throws on the first unreadable colour or flag.
 * write() puts every key in one batch, in the order of writeOrder. The free functions turn file
 * names into machine names, machine names into file paths and port settings into text.
 */
#include "dnc/machineconfig.h"

#include "core/currentmachine.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/paths.h"
#include "core/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace lumrik {

namespace cfg {
QStringList protocols()
{
    // The lists offered for each choice, in display order.
    return {ProtRtsCts, ProtXonXoff, ProtDcKoder, ProtOsp5000, ProtKearney, ProtIngen};
}
QStringList codes() { return {CodeIso, CodeEia, CodeBinary}; }
QStringList baudRates()
{
    return {"110", "300", "600", "1200", "2400", "4800", "9600", "19200", "38400"};
}
QStringList dataBits() { return {"7", "8"}; }
QStringList parities() { return {ParityEven, ParityOdd, ParityNone}; }
QStringList stopBits() { return {"1", "2"}; }
QStringList eobCodes() { return {"CR LF", "LF CR CR", "LF", "CR"}; }
QStringList bufSizes() { return {"1", "2", "4", "8", "16", "32", "64", "128", "256"}; }
}

namespace {

QString editTextColor()
{
    // Read from the main settings file; "0" when unset.
    return GetIniSetting(QStringLiteral("Settings"), QStringLiteral("EditFontColor"), QStringLiteral("0"));
}

// Fixed defaults, by lower-case "section/key".
const QHash<QString, QString> &fixedDefaults()
{
    // Built once on first use; keys are lower-cased, so lookup ignores case: ("Communication",
    // "BaudRate") becomes "communication/baudrate" and gives "2400".
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        auto s = [&t](const char *key, const QString &v) { t.insert(QStringLiteral("settings/") + QString::fromLatin1(key).toLower(), v); };
        auto c = [&t](const char *key, const QString &v) { t.insert(QStringLiteral("communication/") + QString::fromLatin1(key).toLower(), v); };
        s("DefaultPath", QStringLiteral("[exedrive]\\Ncprog\\"));
        s("ColorFile", QString());
        s("FileExtension", QStringLiteral("*.*"));
        for (int i = 1; i <= 8; ++i)
            t.insert(QStringLiteral("settings/codetext%1").arg(i), QString());
        c("ComPort", "1");
        c("BaudRate", "2400");
        c("Protokoll", cfg::ProtRtsCts);
        c("Code", cfg::CodeIso);
        c("DataBits", "7");
        c("Parity", cfg::ParityEven);
        c("StopBits", "1");
        c("FilterChr", QString());
        c("RxdFromChr", QString());
        c("LeaderChr", QString());
        c("TrailerChr", QString());
        c("DoNotSend", QString());
        c("Send30Null", "0");
        c("TxdFilter", QString());
        c("EobCode", "CR LF");
        c("DelayBeforeClose", "0");
        c("ChrDelayInMs", "0");
        c("DisplayTxData", "1");
        c("LoopSend", "0");
        c("RecDelay", "0");
        c("SendTo", QString());
        c("BufSize", "256");
        return t;
    }();
    return table;
}

int colorOf(const QString &text)
{
    // Text that is not a 32-bit integer throws, e.g. "abc"; no default colour is used.
    const auto v = toInt32(text);
    if (!v)
        throw RkExpected(kErrTypeMismatch, QStringLiteral("Typmatchningsfel (färg \"%1\")").arg(text));
    return *v;
}

bool checkOf(const QString &text)
{
    // Any non-zero 16-bit number is true, so "-1" and "2" are true and "0" false; other text
    // throws.
    const auto v = toInt16(text);
    if (!v)
        throw RkExpected(kErrTypeMismatch, QStringLiteral("Typmatchningsfel (\"%1\")").arg(text));
    return *v != 0;
}

}

MachineSettings MachineSettings::defaults()
{
    MachineSettings s;
    // An unreadable edit colour gives 0; fields not set here keep MachineSettings' own initial
    // values.
    const int color = toInt32(editTextColor()).value_or(0);
    s.CodeColor.fill(color);
    s.CommentColor = color;
    s.DefaultCncPath = currentMachine().keys().rootFolder;
    s.DefaultRxdCncPath = currentMachine().keys().rootFolder;
    return s;
}

MachineConfig::MachineConfig(const QString &file) : file_(file) {}

MachineConfig MachineConfig::active() { return MachineConfig(currentMachine().file()); }

MachineConfig MachineConfig::ofMachine(const QString &machine) { return MachineConfig(machineConfigFile(machine)); }

bool MachineConfig::exists() const
{
    // A machine without a file name does not exist, whatever the folder holds.
    return !file_.isEmpty() && QFileInfo::exists(findFileNoCase(RkNativePath(file_)));
}

QString MachineConfig::defaultValue(const QString &section, const QString &key)
{
    const QString sec = section.toLower();
    const QString k = key.toLower();
    // The colour and path defaults are read each time, so they follow the current settings and
    // machine.
    if (sec == QLatin1String("settings") && (k.startsWith(QLatin1String("codecolor")) || k == QLatin1String("commentcolor")))
        return editTextColor();
    if (sec == QLatin1String("cncprogpath") && (k == QLatin1String("defaultcncpath") || k == QLatin1String("defaultrxdcncpath")))
        return currentMachine().keys().rootFolder;
    // A key not in the table gives an empty string.
    return fixedDefaults().value(sec + '/' + k);
}

QString MachineConfig::value(const QString &section, const QString &key) const
{
    return value(section, key, defaultValue(section, key));
}

QString MachineConfig::value(const QString &section, const QString &key, const QString &def) const
{
    // GetIniSetting takes a name shorter than 2 characters for the main
    // settings file; a machine without a file must read as its defaults.
    if (file_.size() < 2)
        return def;
    return GetIniSetting(section, key, def, file_);
}

bool MachineConfig::setValue(const QString &section, const QString &key, const QString &value) const
{
    // The same guard as value(): without a file nothing is written and false is returned.
    if (file_.size() < 2)
        return false;
    return SaveIniSetting(section, key, value, file_);
}

// Each getter reads the key spelled like its own name, e.g. BaudRate() reads "BaudRate" in the
// communication section.
#define RK_CFG_TEXT(name, section) \
    QString MachineConfig::name() const { return value(section, QStringLiteral(#name)); }
RK_CFG_TEXT(DefaultPath, kCfgSettings)
RK_CFG_TEXT(ColorFile, kCfgSettings)
RK_CFG_TEXT(FileExtension, kCfgSettings)
RK_CFG_TEXT(BaudRate, kCfgCommunication)
RK_CFG_TEXT(Protokoll, kCfgCommunication)
RK_CFG_TEXT(Code, kCfgCommunication)
RK_CFG_TEXT(DataBits, kCfgCommunication)
RK_CFG_TEXT(Parity, kCfgCommunication)
RK_CFG_TEXT(StopBits, kCfgCommunication)
RK_CFG_TEXT(FilterChr, kCfgCommunication)
RK_CFG_TEXT(RxdFromChr, kCfgCommunication)
RK_CFG_TEXT(LeaderChr, kCfgCommunication)
RK_CFG_TEXT(TrailerChr, kCfgCommunication)
RK_CFG_TEXT(DoNotSend, kCfgCommunication)
RK_CFG_TEXT(TxdFilter, kCfgCommunication)
RK_CFG_TEXT(EobCode, kCfgCommunication)
RK_CFG_TEXT(DelayBeforeClose, kCfgCommunication)
RK_CFG_TEXT(ChrDelayInMs, kCfgCommunication)
RK_CFG_TEXT(RecDelay, kCfgCommunication)
RK_CFG_TEXT(SendTo, kCfgCommunication)
RK_CFG_TEXT(BufSize, kCfgCommunication)
RK_CFG_TEXT(DefaultCncPath, kCfgProgPath)
RK_CFG_TEXT(DefaultRxdCncPath, kCfgProgPath)
#undef RK_CFG_TEXT

QString MachineConfig::CodeText(int n) const { return value(kCfgSettings, QStringLiteral("CodeText%1").arg(n)); }
// CodeColor takes 1..8 and throws on an unreadable value, as does CommentColor.
int MachineConfig::CodeColor(int n) const { return colorOf(value(kCfgSettings, QStringLiteral("CodeColor%1").arg(n))); }
int MachineConfig::CommentColor() const { return colorOf(value(kCfgSettings, QStringLiteral("CommentColor"))); }
int MachineConfig::ComPort() const
{
    // Unlike the colours, an unreadable port number gives 1 instead of throwing.
    return toInt32(value(kCfgCommunication, QStringLiteral("ComPort"))).value_or(1);
}
bool MachineConfig::Send30Null() const { return checkOf(value(kCfgCommunication, QStringLiteral("Send30Null"))); }
bool MachineConfig::DisplayTxData() const { return checkOf(value(kCfgCommunication, QStringLiteral("DisplayTxData"))); }
std::optional<bool> loopSendValue(const QString &text) { return toTruth(text); }

// Throws RkError, not RkExpected like the colour and flag getters, when the text reads as neither
// true nor false.
bool MachineConfig::LoopSend() const
{
    const QString text = value(kCfgCommunication, QStringLiteral("LoopSend"));
    const auto v = loopSendValue(text);
    if (!v)
        throw RkError(kErrTypeMismatch, QStringLiteral("Typmatchningsfel (\"%1\")").arg(text));
    return *v;
}

int MachineConfig::blockSize() const
{
    const int n = toInt16(BufSize()).value_or(256);
    // Unreadable text gives 256; the result is kept within 1..256, e.g. "0" gives 1 and "512"
    // gives 256.
    return std::clamp(n, 1, 256);
}

// Not a partial read: a throwing getter ends read() with no result.
MachineSettings MachineConfig::read() const
{
    MachineSettings s;
    s.DefaultPath = DefaultPath();
    s.ColorFile = ColorFile();
    s.FileExtension = FileExtension();
    for (int i = 0; i < 8; ++i) {
        s.CodeText[i] = CodeText(i + 1);
        s.CodeColor[i] = CodeColor(i + 1);
    }
    s.CommentColor = CommentColor();
    s.ComPort = ComPort();
    s.BaudRate = BaudRate();
    s.Protokoll = Protokoll();
    s.Code = Code();
    s.DataBits = DataBits();
    s.Parity = Parity();
    s.StopBits = StopBits();
    s.FilterChr = FilterChr();
    s.RxdFromChr = RxdFromChr();
    s.LeaderChr = LeaderChr();
    s.TrailerChr = TrailerChr();
    s.DoNotSend = DoNotSend();
    s.Send30Null = Send30Null();
    s.TxdFilter = TxdFilter();
    s.EobCode = EobCode();
    s.DelayBeforeClose = DelayBeforeClose();
    s.ChrDelayInMs = ChrDelayInMs();
    s.DisplayTxData = DisplayTxData();
    s.LoopSend = LoopSend();
    s.RecDelay = RecDelay();
    s.SendTo = SendTo();
    s.BufSize = BufSize();
    s.DefaultCncPath = DefaultCncPath();
    s.DefaultRxdCncPath = DefaultRxdCncPath();
    return s;
}

// The order in which write() puts keys: 20 settings keys, 20 communication keys, the two program
// paths, then SendTo and BufSize, 44 in all.
QList<QPair<QString, QString>> MachineConfig::writeOrder()
{
    QList<QPair<QString, QString>> o;
    for (const char *k : {"DefaultPath", "ColorFile", "FileExtension"})
        o.append({kCfgSettings, QString::fromLatin1(k)});
    for (int i = 1; i <= 8; ++i) {
        o.append({kCfgSettings, QStringLiteral("CodeText%1").arg(i)});
        o.append({kCfgSettings, QStringLiteral("CodeColor%1").arg(i)});
    }
    o.append({kCfgSettings, QStringLiteral("CommentColor")});
    for (const char *k : {"ComPort", "BaudRate", "Protokoll", "Code", "DataBits", "Parity", "StopBits",
                          "FilterChr", "RxdFromChr", "LeaderChr", "TrailerChr", "DoNotSend", "Send30Null",
                          "TxdFilter", "EobCode", "DelayBeforeClose", "ChrDelayInMs", "DisplayTxData",
                          "LoopSend", "RecDelay"})
        o.append({kCfgCommunication, QString::fromLatin1(k)});
    o.append({kCfgProgPath, QStringLiteral("DefaultCncPath")});
    o.append({kCfgProgPath, QStringLiteral("DefaultRxdCncPath")});
    o.append({kCfgCommunication, QStringLiteral("SendTo")});
    o.append({kCfgCommunication, QStringLiteral("BufSize")});
    return o;
}

QString MachineConfig::storedDefaultPath(const QString &text)
{
    QString p = text.trimmed();
    // The text as stored: trimmed, then passed through ExpandExePath and CollapseExePath before it
    // is returned.
    ExpandExePath(p);
    CollapseExePath(p);
    return p;
}

bool MachineConfig::write(const MachineSettings &s) const
{
    return RkGuard("MachineConfig::write()", [&]() -> bool {
        // Keyed by bare key name, which is enough because no key name is used in two sections.
        QHash<QString, QString> v;
        v.insert("DefaultPath", storedDefaultPath(s.DefaultPath));
        v.insert("ColorFile", s.ColorFile);
        v.insert("FileExtension", s.FileExtension);
        for (int i = 0; i < 8; ++i) {
            v.insert(QStringLiteral("CodeText%1").arg(i + 1), s.CodeText[i].trimmed());
            v.insert(QStringLiteral("CodeColor%1").arg(i + 1), storedColor(s.CodeColor[i]));
        }
        v.insert("CommentColor", storedColor(s.CommentColor));
        v.insert("ComPort", QString::number(s.ComPort));
        v.insert("BaudRate", s.BaudRate);
        v.insert("Protokoll", s.Protokoll);
        v.insert("Code", s.Code);
        v.insert("DataBits", s.DataBits);
        v.insert("Parity", s.Parity);
        v.insert("StopBits", s.StopBits);
        v.insert("FilterChr", s.FilterChr);
        v.insert("RxdFromChr", s.RxdFromChr);
        v.insert("LeaderChr", s.LeaderChr);
        v.insert("TrailerChr", s.TrailerChr);
        v.insert("DoNotSend", s.DoNotSend);
        v.insert("Send30Null", storedBool(s.Send30Null));
        v.insert("TxdFilter", s.TxdFilter);
        v.insert("EobCode", s.EobCode);
        v.insert("DelayBeforeClose", s.DelayBeforeClose);
        v.insert("ChrDelayInMs", s.ChrDelayInMs);
        v.insert("DisplayTxData", storedBool(s.DisplayTxData));
        v.insert("LoopSend", storedBool(s.LoopSend));
        v.insert("RecDelay", s.RecDelay);
        v.insert("DefaultCncPath", s.DefaultCncPath);
        v.insert("DefaultRxdCncPath", s.DefaultRxdCncPath);
        v.insert("SendTo", s.SendTo);
        v.insert("BufSize", s.BufSize);
        // A kept value replaces a key only when write() knows that key; other kept entries are not
        // written.
        for (auto it = s.kept.cbegin(); it != s.kept.cend(); ++it)
            if (v.contains(it.key()))
                v.insert(it.key(), it.value());

        // One read and one write of the whole file; the keys go in the same
        // order and to the same places as single-key writes would put them.
        QList<IniEdit> edits;
        // Every key of writeOrder is written; a key missing from the map would be written empty.
        for (const auto &[section, key] : writeOrder())
            edits.append({section, key, v.value(key)});
        return RkWriteIniFile(findFileNoCase(RkNativePath(file_)), edits);
    });
}

QString machineNameOf(const QString &fileName)
{
    // The file's name part, upper-cased and cut at its first ".CFG": "mill.cfg" gives "MILL" and
    // "a.cfg.bak" gives "A".
    QString n = GetFileNamePart(RkNativePath(fileName)).toUpper();
    const qsizetype i = n.indexOf(QLatin1String(".CFG"));
    if (i >= 0)
        n.truncate(i);
    return n;
}

QStringList machineList()
{
    QStringList out;
    // The same files and names Form_Activate offers in the send window.
    for (const QString &f : GetFolderFiles(gsDataPath, QStringLiteral("*.cfg"), false))
        out << machineNameOf(f);
    return out;
}

QString machineConfigFile(const QString &machine)
{
    // The name is matched against the data folder case-insensitively, so "MILL" finds "mill.cfg".
    return findFileNoCase(RkNativePath(gsDataPath) + '/' + machine + QStringLiteral(".cfg"));
}

QString parityLetter(const QString &parity)
{
    if (parity == cfg::ParityEven)
        return QStringLiteral("E");
    if (parity == cfg::ParityOdd)
        return QStringLiteral("O");
    if (parity == cfg::ParityNone)
        return QStringLiteral("N");
    // Any other text passes through unchanged.
    return parity;
}

QString commSettingsText(const QString &baud, const QString &parity, const QString &dataBits,
                         const QString &stopBits)
{
    // Example: "9600", the even parity, "7" and "1" give "9600,E,7,1".
    return baud + ',' + parityLetter(parity) + ',' + dataBits + ',' + stopBits;
}

}
