// QValueSpaceSubscriber: layer and path of a subscription. UI thread.
#include "standins/valuespace/vsSubscriber.h"

QValueSpaceSubscriber::QValueSpaceSubscriber(const QUuid& layer, const QString& path, QObject* parent)
    : QObject(parent), layer_(layer), path_(path) {}

QValueSpaceSubscriber::~QValueSpaceSubscriber() = default;
