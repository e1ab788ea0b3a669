// The phase list the tests expect comes from the native table itself.
import { describe, expect, test } from 'vitest';
import { installPhases } from '../scripts/phases.mjs';

describe('installPhases', () => {
  test('reads the native table: six phases, rising to 100%', () => {
    const phases = installPhases();
    expect(phases).toHaveLength(6);
    expect(phases[0]).toEqual({ phase: 'Подготовка', pct: 5 });
    expect(phases.at(-1)).toEqual({ phase: 'Завершение', pct: 100 });
    for (let i = 1; i < phases.length; i++) expect(phases[i].pct).toBeGreaterThan(phases[i - 1].pct);
  });

  test.each([
    ['a row it cannot read', 'std::array<Phase, 2> kPhases{{\n {"А", 5},\n {kOther, 9},\n}};'],
    ['fewer rows than declared', 'std::array<Phase, 3> kPhases{{ {"А", 5}, {"Б", 9} }};'],
    ['no table', 'constexpr int kPhases = 0;'],
  ])('refuses a table with %s', (_, source) => {
    expect(() => installPhases(source)).toThrow(/records\.hpp/);
  });

  test('reads rows however they are wrapped', () => {
    const source =
      'inline constexpr std::array<Phase, 3> kPhases{{\n    {"А", 5},        {"Б в", 25},\n    {"Г",\n 100},\n}};';
    expect(installPhases(source)).toEqual([
      { phase: 'А', pct: 5 },
      { phase: 'Б в', pct: 25 },
      { phase: 'Г', pct: 100 },
    ]);
  });
});
