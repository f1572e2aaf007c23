#include "ui/kit/keyed_list_model.h"

namespace korvane {

KeyedListModel::KeyedListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

} // namespace korvane
