#include "transfer/importresume.h"

#include <QFile>
#include <QFileInfo>

#include "core/files/inifile.h"

namespace {

const QString kStop = QStringLiteral("stopped import");
const QString kMapping = QStringLiteral("mapping");

} // namespace

QString TImportResumePoint::LogLine() const
{
    return QStringLiteral("The import of %1 into %2 was stopped: %3 records arrived. The same import started again "
                          "offers to go on from record %4.")
        .arg(QFileInfo(Source).fileName(), Target)
        .arg(Arrived)
        .arg(NextRecord + 1);
}

QString TImportResumePoint::Question() const
{
    return QStringLiteral("The last import of %1 into %2 was stopped after %3 records had arrived.\nGo on from "
                          "record %4? (No starts as the import scope says, and may add the records that arrived a "
                          "second time.)")
        .arg(QFileInfo(Source).fileName(), Target)
        .arg(Arrived)
        .arg(NextRecord + 1);
}

std::optional<TImportResumePoint> ReadImportResume(const QString &file)
{
    if (!QFile::exists(file))
        return std::nullopt;
    const TIniFile ini(file);
    TImportResumePoint p;
    p.Source = ini.ReadString(kStop, QStringLiteral("Source"));
    p.Target = ini.ReadString(kStop, QStringLiteral("Target"));
    p.NextRecord = ini.ReadInteger(kStop, QStringLiteral("NextRecord"), -1);
    p.Arrived = ini.ReadInteger(kStop, QStringLiteral("Arrived"));
    p.Left = ini.ReadInteger(kStop, QStringLiteral("Left"), -1);
    for (const auto &[key, value] : ini.ReadSectionLines(kMapping))
        p.Mapping << value;
    if (p.Source.isEmpty() || p.Target.isEmpty() || p.NextRecord < 0)
        return std::nullopt;
    return p;
}

bool WriteImportResume(const QString &file, const TImportResumePoint &p)
{
    TIniFile ini(file);
    ini.EraseSection(kStop);
    ini.EraseSection(kMapping);
    ini.WriteString(kStop, QStringLiteral("Source"), p.Source);
    ini.WriteString(kStop, QStringLiteral("Target"), p.Target);
    ini.WriteInteger(kStop, QStringLiteral("NextRecord"), p.NextRecord);
    ini.WriteInteger(kStop, QStringLiteral("Arrived"), p.Arrived);
    ini.WriteInteger(kStop, QStringLiteral("Left"), p.Left);
    for (int i = 0; i < p.Mapping.size(); ++i)
        ini.WriteString(kMapping, QString::number(i + 1), p.Mapping[i]);
    return ini.UpdateFile();
}

void ForgetImportResume(const QString &file) { QFile::remove(file); }
