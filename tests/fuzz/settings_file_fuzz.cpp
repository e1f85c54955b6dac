// Arbitrary bytes as the settings file of an application or as the machine
// registry, read and then written over.
//
// Input: one byte choosing the store (even: settings, odd: registry), the
// rest the file. Reading never fails on anything. A write afterwards
// succeeds and reads back; what the file held is either still read the
// same (a store that parsed) or kept beside it byte for byte (a damaged
// one): no write ever loses the user's old values.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fuzz_support.h"
#include "platform/registry.h"
#include "platform/settings_store.h"

using namespace fuzzsupport;

namespace {

// The file kept aside when the store was damaged, or nothing.
QByteArray keptAside(const QString& folder, const QString& name) {
    const QStringList kept = QDir(folder).entryList({name + QStringLiteral(".damaged-*")}, QDir::Files);
    check(kept.size() <= 1);
    return kept.isEmpty() ? QByteArray() : get(folder + QLatin1Char('/') + kept.first());
}

void settings(const QByteArray& file) {
    const QString folder = freshFolder(QStringLiteral("settings"));
    put(folder + QStringLiteral("/tessaline.json"), file);
    platform::SettingsStore store(folder);
    const QString app = QStringLiteral("TESSALINE");

    // Every value of every section the file names, as read now.
    QVector<std::pair<QString, QString>> before;  // section, key
    QStringList values;
    const QJsonArray sections = QJsonDocument::fromJson(file).object().value(QStringLiteral("sections")).toArray();
    for (const QJsonValue& s : sections) {
        const QString section = s.toObject().value(QStringLiteral("name")).toString();
        // The section the write below changes.
        if (section.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'))
                .compare(QStringLiteral("FUZZ\\WRITE"), Qt::CaseInsensitive) == 0)
            continue;
        for (const QString& key : store.keys(app, section)) {
            before.append({section, key});
            values.append(store.get(app, section, key));
        }
    }
    (void)store.get(app, QStringLiteral("V500"), QStringLiteral("VER"), QStringLiteral("default"));

    check(store.save(app, QStringLiteral("FUZZ\\WRITE"), QStringLiteral("KEY"), QStringLiteral("値")));
    check(store.get(app, QStringLiteral("fuzz\\write"), QStringLiteral("key")) == QStringLiteral("値"));
    const QByteArray aside = keptAside(folder, QStringLiteral("tessaline.json"));
    if (!aside.isEmpty()) {
        check(aside == file);
    } else {
        for (qsizetype i = 0; i < before.size(); ++i)
            check(store.get(app, before[i].first, before[i].second) == values[i]);
    }
}

void registry(const QByteArray& file) {
    const QString folder = freshFolder(QStringLiteral("registry"));
    const QString path = folder + QStringLiteral("/registry.json");
    put(path, file);
    platform::Registry reg(path);
    using platform::RootKey;
    const QString key = QStringLiteral("SOFTWARE\\Varnholt\\user\\System\\");
    const auto old = reg.value(RootKey::LocalMachine, key, QStringLiteral("bufsize"));
    (void)reg.keyExists(RootKey::CurrentUser, QStringLiteral("Software"));

    platform::RegistryValue v;
    v.type = platform::RegistryValue::Dword;
    v.dword = 7;
    check(reg.setValue(RootKey::LocalMachine, key, QStringLiteral("Written"), v));
    const auto back = reg.value(RootKey::LocalMachine, key, QStringLiteral("written"));
    check(back && back->type == platform::RegistryValue::Dword && back->dword == 7);
    const QByteArray aside = keptAside(folder, QStringLiteral("registry.json"));
    if (!aside.isEmpty()) {
        check(aside == file);
    } else {
        const auto again = reg.value(RootKey::LocalMachine, key, QStringLiteral("bufsize"));
        check(old.has_value() == again.has_value());
        if (old) check(old->type == again->type && old->text == again->text && old->dword == again->dword);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray file = bytesOf(data + 1, size - 1);
    if (data[0] % 2 == 0) settings(file);
    else registry(file);
    return 0;
}
