#pragma once
// "Contar billetes y monedas": how many of each bill and coin are in the drawer, each row's
// amount and the total, which goes to the closing's "Efectivo declarado".

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;

namespace pos {

class ConteoEfectivoWindow : public QWidget {
    Q_OBJECT
public:
    // `denominaciones`: largest first. `usar`: receives the total counted.
    ConteoEfectivoWindow(QWidget* parent, const std::vector<double>& denominaciones, const QString& simbolo,
                         std::function<void(double)> usar);
    // The total of the counts typed (a count that cannot be read counts 0 and is marked).
    double total() const;
    void usar_total();

    std::vector<QLineEdit*> cantidades;  // one per denomination, in the same order
    QLabel* total_label = nullptr;

private:
    void recalcular();
    std::vector<double> denominaciones_;
    std::vector<QLabel*> importes_;
    QString simbolo_;
    std::function<void(double)> usar_;
};

}  // namespace pos
