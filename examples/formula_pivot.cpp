// Formula fields and a pivot: compute a line total from a formula with <Field> references,
// then sum the totals per customer with the analyzer's pivot.
//
// The analyzer works on the loaded rows only; its results stay offline unless written back
// through SetFieldValue and Save. Run it in an empty folder.
#include <filesystem>
#include <iostream>

#include "bontaro/bontaro.h"

using bontaro::CStr;

int main() {
  const std::string folder = std::filesystem::current_path().string();
  bontaro::State().logFolder = folder;
  const std::string db = folder + "/orders.mdb";
  std::filesystem::remove(db);
  auto tables = bontaro::clsTableManager::Create();
  tables->KeepDBOpen(true);
  tables->CreateDatabase(db);
  tables->DBExecute(
      "CREATE TABLE Orders (ID INTEGER PRIMARY KEY AUTOINCREMENT, Customer TEXT(40), "
      "Quantity LONG, Price CURRENCY, Total DOUBLE)");
  tables->DBExecute(
      "INSERT INTO Orders (Customer, Quantity, Price) VALUES ('Ada', 3, 2.5), ('Grace', 1, 10), "
      "('Ada', 4, 1.25), ('Linus', 10, 0.5)");

  auto layer = bontaro::DataLayer::Create();
  if (!layer->GetRecordset("SELECT * FROM Orders ORDER BY ID")) {
    std::cerr << layer->ErrorStatus() << "\n";
    return 1;
  }

  // 1. A standalone formula: the evaluator itself.
  auto formula = bontaro::Formula::Create();
  formula->FormulaString("(2+3)*4");
  const double twenty = formula->CalcFormula();
  std::cout << "(2+3)*4 = " << twenty << "\n";
  if (formula->HasErrors() || twenty != 20) {
    std::cerr << "formula failed: " << formula->ErrorInfo() << "\n";
    return 1;
  }

  // 2. Total = Quantity * Price for every loaded row, rounded to 2 decimals.
  layer->Analyzer()->CalculateFormula("<Quantity> * <Price>", "Total", 2);
  for (int32_t i = 1; i <= layer->RecordCount(); ++i) {
    layer->MoveSpecific(i);
    std::cout << "  " << CStr(layer->FieldValue("Customer")) << ": "
              << CStr(layer->FieldValue("Quantity")) << " x " << CStr(layer->FieldValue("Price"))
              << " = " << CStr(layer->FieldValue("Total")) << "\n";
  }

  // 3. A pivot: one row per customer with the summed totals, as a new DataLayer.
  auto pivot = layer->Analyzer()->Pivot("Total;Quantity", "Customer");
  if (!pivot || !layer->ErrorStatus().empty()) {
    std::cerr << "pivot failed: " << layer->ErrorStatus() << "\n";
    return 1;
  }
  std::cout << "per customer:\n";
  bool adaRight = false;
  for (int32_t i = 1; i <= pivot->RecordCount(); ++i) {
    pivot->MoveSpecific(i);
    const std::string customer = CStr(pivot->FieldValue("Customer"));
    const std::string total = CStr(pivot->FieldValue("Total"));
    std::cout << "  " << customer << ": total " << total << ", quantity "
              << CStr(pivot->FieldValue("Quantity")) << "\n";
    if (customer == "Ada") adaRight = total == "12.5";  // 3 x 2.5 + 4 x 1.25
  }
  return pivot->RecordCount() == 3 && adaRight ? 0 : 1;
}
