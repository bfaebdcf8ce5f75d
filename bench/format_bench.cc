#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "format/edit_real_text.h"
#include "format/format.h"
#include "format/record_plan.h"
#include "testing/record_fakes.h"

namespace {

// The values of four table rows (F, ReZO1, ImZO1, MKI, FAZA); bench/gfortran_rows.f90 writes
// the same ones.
constexpr float row_values[4][5] = {
    {0.6f, 0.21f, 0.21f, 1.2f, -0.44f},
    {1.0f, 1.0f, 1.2e-7f, 1.6f, -1.2f},
    {2.0f, 0.015f, -0.23f, 0.36f, -2.7f},
    {9.0f, 2.0e-5f, -0.038f, 0.014f, -3.1f},
};

using nk::testing::CountingSink;

void edit_real_loop(benchmark::State& state, nk::EditForm form, int w, int d) {
  std::size_t i = 0;
  for (auto _ : state) {
    const float value = row_values[i / 5 % 4][i % 5];
    ++i;
    nk::EditedReal edited = nk::edit_real(value, form, w, d);
    benchmark::DoNotOptimize(edited);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_EditRealG9_2(benchmark::State& state) { edit_real_loop(state, nk::EditForm::G, 9, 2); }
BENCHMARK(BM_EditRealG9_2);

void BM_EditRealE10_3(benchmark::State& state) { edit_real_loop(state, nk::EditForm::E, 10, 3); }
BENCHMARK(BM_EditRealE10_3);

// The field of the results block and of the console echo.
void BM_EditRealG10_3(benchmark::State& state) { edit_real_loop(state, nk::EditForm::G, 10, 3); }
BENCHMARK(BM_EditRealG10_3);

// The same fields by the record plans' editor, written in place.
void edit_field_loop(benchmark::State& state, nk::EditForm form, int w, int d) {
  std::size_t i = 0;
  char field[48];
  for (auto _ : state) {
    const float value = row_values[i / 5 % 4][i % 5];
    ++i;
    nk::edit_field(value, form, w, d, field);
    benchmark::DoNotOptimize(field);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_EditFieldG9_2(benchmark::State& state) { edit_field_loop(state, nk::EditForm::G, 9, 2); }
BENCHMARK(BM_EditFieldG9_2);

void BM_EditFieldE10_3(benchmark::State& state) { edit_field_loop(state, nk::EditForm::E, 10, 3); }
BENCHMARK(BM_EditFieldE10_3);

void BM_EditFieldG10_3(benchmark::State& state) { edit_field_loop(state, nk::EditForm::G, 10, 3); }
BENCHMARK(BM_EditFieldG10_3);

// One table-row record per iteration; items per second are records per second.
void BM_TableRowRecord(benchmark::State& state) {
  const nk::Layout layout = nk::parse_layout("\" \", 5(G9.2, 3X)");
  nk::Item rows[4][5];
  for (int r = 0; r < 4; ++r)
    for (int v = 0; v < 5; ++v) rows[r][v] = nk::Item::real(row_values[r][v]);
  CountingSink sink;
  std::size_t i = 0;
  for (auto _ : state) {
    nk::write_with_layout(layout, rows[i++ % 4], sink);
  }
  if (sink.records() != static_cast<std::size_t>(state.iterations())) state.SkipWithError("records lost");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TableRowRecord);

// The same records through a record plan, as the program writes them (every field changes
// from one row to the next).
void BM_TableRowPlan(benchmark::State& state) {
  const nk::Layout layout = nk::parse_layout("\" \", 5(G9.2, 3X)");
  nk::Item rows[4][5];
  for (int r = 0; r < 4; ++r)
    for (int v = 0; v < 5; ++v) rows[r][v] = nk::Item::real(row_values[r][v]);
  auto plan = nk::RecordPlan::make(layout, rows[0]);
  CountingSink sink;
  std::size_t i = 0;
  for (auto _ : state) {
    plan->write(rows[i++ % 4], sink);
  }
  if (sink.records() != static_cast<std::size_t>(state.iterations())) state.SkipWithError("records lost");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TableRowPlan);

}  // namespace
