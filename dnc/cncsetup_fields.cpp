/*
 * Holds the helpers behind the CNC machine setup: path and port-list text, key filters for fields,
 * the check of a whole MachineSettings before it is stored, naming rules for a new machine, and
 * outside services that can be replaced. checkMachineSettings goes through the fields in tab order
 * and returns the first problem found, with the widget's name and a Swedish message, or nothing
 * when all pass. cncSetupHooks holds one static set of function slots. Each cnc service calls its
 * slot when that is set and otherwise the real dialog or QSerialPortInfo, so presentComPorts can
 * also be given other system ports.
 */
#include "dnc/cncsetup_fields.h"

#include "core/codepage.h"
#include "core/inifile.h"
#include "core/services.h"
#include "dnc/hexlists.h"
#include "dnc/qtserialport.h"
#include "dnc/receivesettings.h"

#include <QColor>
#include <QColorDialog>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>

namespace lumrik {

QString AddBackslash(const QString &path)
{
    // "/home/u/nc" gets "/" and "C:\NC" gets "\". A path with neither separator has both indexes
    // at -1, so it gets "\".
    if (path.endsWith('\\') || path.endsWith('/'))
        return path;
    // The separator the path already uses: a folder of this system keeps its "/".
    const qsizetype slash = path.lastIndexOf('/'), backslash = path.lastIndexOf('\\');
    return path + (slash > backslash ? '/' : '\\');
}

// ---------------------------------------------------------------------------
// Port list

QString GetPortPart(const QString &sPort)
{
    // A plain number comes back untrimmed, as given. Otherwise the text before " - " is kept, so
    // "3 - /dev/ttyS0 (USB)" gives "3".
    bool numeric = false;
    sPort.trimmed().toDouble(&numeric);
    if (numeric)
        return sPort;
    const qsizetype dash = sPort.indexOf(QLatin1String(" - "));
    return (dash < 0 ? sPort : sPort.left(dash)).trimmed();
}

QString portItemText(int number, const QString &name)
{
    return QString::number(number) + QStringLiteral(" - ") + name;
}

QList<CncPort> presentComPorts()
{
    QList<QPair<int, QString>> numbered = serialPortList(false);

    // Ports of this computer that have no number yet get the next free ones.
    QSet<QString> known;
    // System ports without a number get numbers after the highest one. With 1 and 4 taken, the new
    // ports get 5, 6 and so on, and none above 255.
    int highest = 0;
    for (const auto &[n, device] : numbered) {
        known.insert(device);
        highest = std::max(highest, n);
    }
    const QStringList system = cncSystemPorts();
    for (const QString &device : system) {
        if (known.contains(device) || highest >= 255)
            continue;
        ++highest;
        known.insert(device);
        numbered.append({highest, device});
    }

    // A port's description is keyed by its system location, to be appended to the shown name.
    QHash<QString, QString> descriptions;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        if (!info.description().isEmpty())
            descriptions.insert(info.systemLocation(), info.description());

    QList<CncPort> out;
    for (const auto &[n, device] : numbered) {
        // Entries are dropped when their number is out of range, the device is empty, or the
        // device path does not exist now.
        if (n < 1 || n > 255 || device.isEmpty() || !QFileInfo::exists(device))
            continue;
        CncPort p;
        p.number = n;
        p.name = device;
        p.device = device;
        const QString d = descriptions.value(device);
        if (!d.isEmpty())
            p.name += QStringLiteral(" (") + d + ')';
        out.append(p);
    }
    std::sort(out.begin(), out.end(), [](const CncPort &a, const CncPort &b) { return a.number < b.number; });
    return out;
}

// ---------------------------------------------------------------------------
// Key filters

bool keyAccepted(KeyFilter filter, QChar c)
{
    // Backspace (8) passes every filter, so a field can always be edited.
    if (c == QChar(8))
        return true;
    switch (filter) {
    case KeyFilter::None:
        return true;
    case KeyFilter::Digits:
        return c >= '0' && c <= '9';
    case KeyFilter::SignedDigits:
        return (c >= '0' && c <= '9') || c == '-';
    case KeyFilter::HexList:
        // Lower-case hex letters pass through toUpper; the comma and space separate codes, and
        // HexRepeat also allows "(", ")" and "*".
        return QStringLiteral("0123456789, ABCDEF").contains(c.toUpper());
    case KeyFilter::HexRepeat:
        return QStringLiteral("0123456789, ABCDEF()*").contains(c.toUpper());
    }
    // This is reached only for a filter value not listed, which is refused.
    return false;
}

// ---------------------------------------------------------------------------
// Checking

QString closeDelayRule()
{
    return QStringLiteral("Ange ett helt antal sekunder, -1 till 32767. 0 väntar 2 sekunder; "
                          "-1 stänger porten utan att vänta.");
}

namespace {

bool allDigits(const QString &t)
{
    // An empty text fails, and a sign is not a digit.
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "Fältet "<label>": <why>"
FieldProblem problem(const char *field, const QString &label, const QString &why)
{
    // The first part is the widget's object name; the message uses CRLF line breaks.
    return {QString::fromLatin1(field), QStringLiteral("Fältet \"%1\" kan inte sparas.\r\n\r\n%2").arg(label, why)};
}

}

std::optional<FieldProblem> checkMachineSettings(const MachineSettings &s, const QString &portText)
{
    // Lists: a value that is not one of the entries would not load again.
    // A value kept as the file holds it goes back as it came.
    struct ListValue {
        const char *field;
        const char *label;
        const char *key;
        QString value;
        QStringList items;
    };
    // Each list value must be one of its entries unless its key is in s.kept.
    const ListValue lists[] = {
        {"cmbBaud", "BaudRate", "BaudRate", s.BaudRate, cfg::baudRates()},
        {"cmbProtokoll", "Protokoll", "Protokoll", s.Protokoll, cfg::protocols()},
        {"cmbCodeSyst", "Kodsystem", "Code", s.Code, cfg::codes()},
        {"cmbDataBits", "DataBits", "DataBits", s.DataBits, cfg::dataBits()},
        {"cmbParity", "Paritet", "Parity", s.Parity, cfg::parities()},
        {"cmbStopBits", "StopBits", "StopBits", s.StopBits, cfg::stopBits()},
    };
    // A key in s.kept holds a value as the file gave it, and that value skips the list checks.
    auto kept = [&](const char *key) { return s.kept.contains(QString::fromLatin1(key)); };

    // Communication tab, top to bottom.
    if (!kept("ComPort")) {
        bool ok = false;
        // The port text must be a whole number from 1 to 255 after trimming.
        const int port = portText.trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 255)
            return problem("cmbComPort", QStringLiteral("Com Port"),
                           QStringLiteral("Välj en Com port i listan (portnummer 1-255)."));
    }
    for (const ListValue &l : lists)
        if (!kept(l.key) && !l.items.contains(l.value))
            return problem(l.field, QString::fromUtf8(l.label), QStringLiteral("Välj ett av listans värden."));

    QString why;
    // Each parser writes into why the reason it refuses a value; that reason becomes the message.
    if (!expandHexCodes(s.LeaderChr, &why))
        return problem("txtLeader", QStringLiteral("Leader ( hex )"), why);
    if (!expandHexCodes(s.TrailerChr, &why))
        return problem("txtTrailer", QStringLiteral("Trailer ( hex )"), why);
    if (!kept("EobCode") && !cfg::eobCodes().contains(s.EobCode))
        return problem("cmbEOB", QStringLiteral("EOB tecken"), QStringLiteral("Välj ett av listans värden."));
    if (!parseHexCode(s.TxdFilter, &why))
        return problem("txtTxdFilter", QStringLiteral("Sänd ej tecknet ( hex )"), why);
    if (!expandHexList(s.FilterChr, &why))
        return problem("txtFilter", QStringLiteral("Filter hex"), why);
    if (!parseHexCode(s.RxdFromChr, &why))
        return problem("txtStartRxdFrom", QStringLiteral("Påbörja lagring fr.o.m tecken ( hex )"), why);

    // Folders tab.
    if (s.DefaultPath.trimmed().isEmpty())
        return problem("txtDefaultPath", QStringLiteral("Sökväg (grundnivå) till Nc-program"),
                       QStringLiteral("Ange den mapp där maskinens Nc-program ligger."));
    // The extension is a file pattern, so an empty one or one with either separator is refused.
    if (s.FileExtension.trimmed().isEmpty() || s.FileExtension.contains('/') || s.FileExtension.contains('\\'))
        return problem("txtFileExtension", QStringLiteral("Extension för Nc-program"),
                       QStringLiteral("Ange ett filmönster utan mappnamn, till exempel *.NC eller *.*."));

    // Advanced tab.
    {
        // The send waits that many seconds, 2 for 0, and not at all below 0.
        const QString d = s.DelayBeforeClose;
        // Only "-1" may carry a sign. Otherwise 1 to 5 digits are needed, at most 32767: "00010"
        // passes, "40000" and "-2" fail.
        if (d != QLatin1String("-1") && (!allDigits(d) || d.size() > 5 || d.toInt() > 32767))
            return problem("txtCloseDelay", QStringLiteral("sekunder innan porten stängs"), closeDelayRule());
    }
    // The length check keeps a long run of digits from reaching toInt; the range is 0 to 60000.
    if (!allDigits(s.ChrDelayInMs) || s.ChrDelayInMs.size() > 5 || s.ChrDelayInMs.toInt() > 60000)
        return problem("txtChrDelay", QStringLiteral("ms fördröjning mellan varje tecken"),
                       QStringLiteral("Ange ett helt antal millisekunder, 0 till 60000 (0: ingen fördröjning)."));
    // A negative result means RecDelay could not be read.
    if (recDelayMs(s.RecDelay) < 0)
        return problem("txtRecDelay", QStringLiteral("s innan mottaget program anses vara klart"),
                       QStringLiteral("Ange ett antal sekunder, till exempel 5 eller 2,5 (0: ingen tidsgräns)."));
    if (!kept("BufSize") && !cfg::bufSizes().contains(s.BufSize))
        return problem("cmbBufSize", QStringLiteral("Blockstorlek"), QStringLiteral("Välj ett av listans värden."));

    // Every stored text must come back as it was written.
    struct TextValue {
        const char *field;
        QString label;
        QString value;
    };
    QList<TextValue> texts = {
        {"txtLeader", QStringLiteral("Leader ( hex )"), s.LeaderChr},
        {"txtTrailer", QStringLiteral("Trailer ( hex )"), s.TrailerChr},
        {"txtDoNotSend", QStringLiteral("Sänd ej block som inleds med"), s.DoNotSend},
        {"txtSendTo", QStringLiteral("Sänd t.o.m"), s.SendTo},
        {"txtFilter", QStringLiteral("Filter hex"), s.FilterChr},
        {"txtDefaultPath", QStringLiteral("Sökväg (grundnivå) till Nc-program"),
         MachineConfig::storedDefaultPath(s.DefaultPath)},
        {"txtDefaultTxdCNCpath", QStringLiteral("Förvalt bibliotek för SÄNDNING"), s.DefaultCncPath},
        {"txtDefaultRxdCNCpath", QStringLiteral("Förvalt bibliotek för MOTTAGNING"), s.DefaultRxdCncPath},
        {"txtFileExtension", QStringLiteral("Extension för Nc-program"), s.FileExtension},
    };
    static const char *const codeNames[8] = {"txtCodeText1", "txtCodeText2", "txtCodeText3", "txtCodeText4",
                                             "txtCodeText5", "txtCodeText6", "txtCodeText7", "txtCodeText8"};
    // Each of the eight code rows is trimmed before it is checked.
    for (int i = 0; i < 8; ++i)
        texts.append({codeNames[i], QStringLiteral("Visa block som innehåller, rad %1").arg(i + 1),
                      s.CodeText[i].trimmed()});
    for (const TextValue &t : texts) {
        if (t.value.size() > 99)
            return problem(t.field, t.label,
                           QStringLiteral("Texten är %1 tecken lång; en CNC-inställning rymmer högst 99 tecken.")
                               .arg(t.value.size()));
        // The round trip through code page 1252 catches characters that the code page cannot hold.
        if (fromCp1252(toCp1252(t.value)) != t.value)
            return problem(t.field, t.label, QStringLiteral("Texten innehåller tecken som inte kan sparas i filen."));
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// New machine

QString newMachineName(const QString &typed) { return typed.trimmed().toUpper(); }

QString newMachineNameProblem(const QString &name)
{
    // The checks run in order and the first failure's message is returned; an empty string means
    // the name may be used.
    if (name.size() < 2)
        return QStringLiteral("Namnet måste ha minst två tecken.");
    if (name.size() > 30)
        return QStringLiteral("Namnet får ha högst 30 tecken.");
    // A leading "." (say "..") makes a hidden file here ("...CFG") and no
    // valid file name on other systems.
    if (name.startsWith('.'))
        return QStringLiteral("Namnet får inte börja med en punkt.");
    // Control characters below 32 are refused too, though the message lists only the printable
    // ones.
    static const QString bad = QStringLiteral(":\\/*?\"<>|");
    for (QChar c : name)
        if (bad.contains(c) || c.unicode() < 32)
            return QStringLiteral("Namnet får inte innehålla tecknen  : \\ / * ? \" < > |");
    // The name must come back from its file name unchanged.
    if (machineNameOf(name + QStringLiteral(".CFG")) != name)
        return QStringLiteral("Namnet får inte innehålla \".CFG\".");
    if (fromCp1252(toCp1252(name)) != name)
        return QStringLiteral("Namnet innehåller tecken som inte kan användas.");
    return {};
}

// ---------------------------------------------------------------------------
// Outside services

CncSetupHooks &cncSetupHooks()
{
    // One function-local static set of slots serves the whole program; an empty slot means the
    // built-in service.
    static CncSetupHooks hooks;
    return hooks;
}

QString cncBrowseFolder(const QString &prompt, QWidget *owner, const QString &initialFolder)
{
    if (cncSetupHooks().browseFolder)
        return cncSetupHooks().browseFolder(prompt, owner, initialFolder);
    return BrowseForFolder(prompt, owner, initialFolder);
}

std::optional<int> cncChooseColor(QWidget *owner, int colour, const QString &title)
{
    if (cncSetupHooks().chooseColor)
        return cncSetupHooks().chooseColor(owner, colour, title);
    // A cancelled dialog gives an invalid colour, returned as nullopt; otherwise the colour is
    // converted back to its stored int form.
    const QColor c = QColorDialog::getColor(rkColor(colour), owner, title);
    if (!c.isValid())
        return std::nullopt;
    return rkColorValue(c);
}

QStringList cncSystemPorts()
{
    // When the systemPorts slot is set, it takes the place of the system's own list of serial
    // ports.
    if (cncSetupHooks().systemPorts)
        return cncSetupHooks().systemPorts();
    QStringList out;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        out << info.systemLocation();
    return out;
}

}
