/*
 * Gives the sync enumerations their text names and lookups, generated from the value lists in the
 * header. The list of enumerations is expanded twice: first into one EnumInfo with the names of
 * each, then into the public functions that read it. Names and values convert by position, which
 * works because no enumerator has an explicit number.
 */
#include "infrastructure/database/local_sync_types.h"

namespace corvane {

namespace {

// Declared without a body, so using a type that is not in the lists fails to compile.
template<class E>
struct EnumInfo;

#define CORVANE_ENUM_NAME(value) QStringLiteral(#value),
#define CORVANE_DEFINE_ENUM_INFO(Enum, VALUES)                                                  \
    template<>                                                                                  \
    struct EnumInfo<Enum> {                                                                     \
        static QString typeName() { return QStringLiteral(#Enum); }                             \
        static const std::vector<QString>& names()                                              \
        {                                                                                       \
            static const std::vector<QString> list{VALUES(CORVANE_ENUM_NAME)};                 \
            return list;                                                                        \
        }                                                                                       \
    };

CORVANE_SYNC_ENUMS(CORVANE_DEFINE_ENUM_INFO)

template<class E>
const QString& nameOf(E value)
{
    // at() throws std::out_of_range for a number cast to the enumeration that has no name.
    return EnumInfo<E>::names().at(static_cast<size_t>(value));
}

}  // namespace

// Compares in list order and turns the position into the value: "processing" is at index 2 of
// PendingMutationStatus.
template<class E>
E enumFromName(const QString& name)
{
    const std::vector<QString>& names = EnumInfo<E>::names();
    for (size_t index = 0; index < names.size(); ++index) {
        if (names[index] == name) {
            return static_cast<E>(index);
        }
    }
    throw InvalidEnumNameError(name);
}

template<class E>
const std::vector<E>& enumValues()
{
    static const std::vector<E> values = [] {
        std::vector<E> list;
        for (size_t index = 0; index < EnumInfo<E>::names().size(); ++index) {
            list.push_back(static_cast<E>(index));
        }
        return list;
    }();
    return values;
}

// The explicit instantiations let other source files link to the two templates, whose bodies are
// only here; they must follow those bodies. toQualifiedName(SyncEntityType::tag) gives
// "SyncEntityType.tag".
#define CORVANE_DEFINE_ENUM_FUNCTIONS(Enum, VALUES)                                            \
    QString toName(Enum value) { return nameOf(value); }                                      \
    QString toQualifiedName(Enum value)                                                       \
    {                                                                                         \
        return EnumInfo<Enum>::typeName() + QLatin1Char('.') + nameOf(value);                 \
    }                                                                                         \
    template Enum enumFromName<Enum>(const QString& name);                                    \
    template const std::vector<Enum>& enumValues<Enum>();

CORVANE_SYNC_ENUMS(CORVANE_DEFINE_ENUM_FUNCTIONS)

bool requiresBaseRowVersion(PendingMutationOperation operation)
{
    // Without a default case, compilers that check switches can warn when a new operation is not
    // handled. The return after the switch covers numbers that match no enumerator.
    switch (operation) {
    case PendingMutationOperation::update:
    case PendingMutationOperation::deleteEntity:
    case PendingMutationOperation::setDirectConversationStatus:
        return true;
    case PendingMutationOperation::create:
    case PendingMutationOperation::upsert:
    case PendingMutationOperation::addLink:
    case PendingMutationOperation::removeLink:
    case PendingMutationOperation::createDialogVersion:
        return false;
    }
    return false;
}

}  // namespace corvane
