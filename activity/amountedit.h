#pragma once
// The amount box of the pay and fine dialogs: digits and one locale decimal separator, no sign
// (the kind of entry gives the sign), whether typed or pasted.
class QLineEdit;

void MakeAmountEdit(QLineEdit *edit);
