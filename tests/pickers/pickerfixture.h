#pragma once

#include <QStandardItemModel>
#include <QStringList>

// Branch-like rows whose keys trip naive handling: a numeric code and its unpadded twin,
// letters, a separator, a quote, surrounding spaces, text that looks like a selection
// text; names with accents and mixed case for the filter.
inline QStandardItemModel *makeAwkwardModel(QObject *parent)
{
    struct Row { const char *key, *name, *city; };
    static const Row rows[] = {
        {"0001", "Matriz", "Curitiba"},
        {"1", "Loja Um", "Londrina"},
        {"SP01", "São Paulo Centro", "São Paulo"},
        {"a,b", "JOÃO PESSOA", "João Pessoa"},
        {"x\"y", "Ação Social", "Recife"},
        {" 7 ", "Paulo Afonso", "Bahia"},
        {"[\"0002\"]", "Depósito", "Curitiba"},
    };
    auto *model = new QStandardItemModel(0, 3, parent);
    model->setHorizontalHeaderLabels({"Código", "Nome", "Cidade"});
    for (const Row &r : rows) {
        model->appendRow({new QStandardItem(QString::fromUtf8(r.key)), new QStandardItem(QString::fromUtf8(r.name)),
                          new QStandardItem(QString::fromUtf8(r.city))});
    }
    return model;
}

inline QStringList allAwkwardKeys()
{
    return {"0001", "1", "SP01", "a,b", "x\"y", " 7 ", "[\"0002\"]"};
}
