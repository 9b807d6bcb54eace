// The data module's part of the loan and fine rules, and the automatic barcodes and copy counts.
#include "core/datamod.h"

void TDM::LoadRuleLists()
{
    LoanRulesList.LoadRules();
    FineRulesList.LoadRules();
}
