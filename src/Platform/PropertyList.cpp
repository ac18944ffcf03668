/*
 * Converts between XML property lists and QVariant trees using libplist. Parsing builds a plist
 * node tree and walks it into maps, lists and scalars; writing builds a node tree from the variant
 * and serializes it. The PlistPtr owner frees a root and, with it, every child node placed in it.
 */
#include "PropertyList.h"

#include <QFile>
#include <QSaveFile>

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace PropertyList {
namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Declared ahead because dictionaries and arrays recurse through it.
QVariant toVariant(plist_t node);

QVariantMap dictToMap(plist_t node) {
    QVariantMap map;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &key, &value);
        // The iterator hands back a null key once the entries run out; each key it returns is a
        // heap copy, freed below.
        if (key == nullptr) break;
        map.insert(QString::fromUtf8(key), toVariant(value));
        std::free(key);
    }
    std::free(iterator);
    return map;
}

QVariant toVariant(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_DICT:
            return dictToMap(node);
        case PLIST_ARRAY: {
            QVariantList list;
            for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
                list << toVariant(plist_array_get_item(node, i));
            return list;
        }
        case PLIST_STRING: {
            // By pointer and length: the copying call aborts on a string holding a zero
            // byte. The text ends there, as it would once written back.
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            return QString::fromUtf8(text, qsizetype(qstrnlen(text, length)));
        }
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return flag != 0;
        }
        case PLIST_UINT: {
            uint64_t number = 0;
            plist_get_uint_val(node, &number);
            return static_cast<qint64>(number);
        }
        case PLIST_REAL: {
            double number = 0;
            plist_get_real_val(node, &number);
            return number;
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            const QByteArray value(bytes, qsizetype(length));
            std::free(bytes);
            return value;
        }
        // Any other node type becomes an invalid QVariant.
        default:
            return {};
    }
}

plist_t toNode(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QVariantMap: {
            plist_t dict = plist_new_dict();
            const QVariantMap map = value.toMap();
            for (auto it = map.begin(); it != map.end(); ++it)
                plist_dict_set_item(dict, it.key().toUtf8().constData(), toNode(it.value()));
            return dict;
        }
        case QMetaType::QVariantList:
        // A QStringList converts through toList() into an array of strings.
        case QMetaType::QStringList: {
            plist_t array = plist_new_array();
            for (const QVariant& item : value.toList())
                plist_array_append_item(array, toNode(item));
            return array;
        }
        case QMetaType::Bool:
            return plist_new_bool(value.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            // Every integer kind, signed or not, is stored as an unsigned node by way of
            // toLongLong.
            return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
        case QMetaType::Double:
        case QMetaType::Float:
            return plist_new_real(value.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
        }
        default:
            // Any other type, QString included, is written as its toString() text.
            return plist_new_string(value.toString().toUtf8().constData());
    }
}

}  // namespace

std::optional<QVariant> fromXml(const QByteArray& xml) {
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    // Malformed XML leaves the root null, which is reported as no value.
    if (root == nullptr) return std::nullopt;
    PlistPtr owner(root);
    return toVariant(root);
}

std::optional<QVariant> readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives no value, just as a malformed one does.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return fromXml(file.readAll());
}

QByteArray toXml(const QVariant& value) {
    PlistPtr root(toNode(value));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    const QByteArray result(xml, qsizetype(length));
    // The XML buffer belongs to libplist and is released with its own free call.
    plist_to_xml_free(xml);
    return result;
}

bool writeFile(const QString& path, const QVariant& value) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was; commit() also reports earlier write errors.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(toXml(value));
    return file.commit();
}

}  // namespace PropertyList
