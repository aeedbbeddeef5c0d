// The engine calls of a plan, remembered. The panel plans the sheet on every
// draw, in four layout modes, and most draws change nothing the arrangement
// depends on (a thumbnail arrived, Details opened, the name was typed): an
// arrangement of the same pieces, film and fillers is the same arrangement,
// so it is kept and given back instead of being worked out again.
//
// Every call remembered here is a pure function of its arguments. The
// answers are shared between plans, which only read them.
import type { PlanEngine } from "./plan";

/** Answers kept per kind of call: the four modes of this draw and of the one before. */
const KEPT = 8;

/** The last `size` answers by key; a hit becomes the newest. */
class Recent<T> {
  private readonly map = new Map<string, T>();
  constructor(private readonly size: number) {}

  get(key: string, make: () => T): T {
    if (this.map.has(key)) {
      const hit = this.map.get(key) as T;
      this.map.delete(key);
      this.map.set(key, hit);
      return hit;
    }
    const value = make();
    this.map.set(key, value);
    if (this.map.size > this.size) this.map.delete(this.map.keys().next().value as string);
    return value;
  }
}

/**
 * The engine with arrange, filmStats and profileProblems remembered. One plan
 * hands the same piece and filler lists to every mode's arrangement, so each
 * list is turned into its key once per plan (by identity).
 */
export function rememberingEngine(E: PlanEngine): PlanEngine {
  const arranged = new Recent<ReturnType<PlanEngine["arrange"]>>(KEPT);
  const stats = new Recent<ReturnType<PlanEngine["filmStats"]>>(4 * KEPT);
  const profiles = new Recent<string[]>(KEPT);
  const listKeys = new WeakMap<object, string>();
  const keyOfList = (list: object): string => {
    let key = listKeys.get(list);
    if (key === undefined) {
      key = JSON.stringify(list);
      listKeys.set(list, key);
    }
    return key;
  };
  return {
    arrange: (pieces, width, gap, mode, limit, fillers, fillerTurn, fillerMax) =>
      arranged.get(`${keyOfList(pieces)}|${keyOfList(fillers)}|${width}|${gap}|${mode}|${limit}|${fillerTurn}|${fillerMax}`, () =>
        E.arrange(pieces, width, gap, mode, limit, fillers, fillerTurn, fillerMax),
      ),
    filmStats: (input) => stats.get(JSON.stringify(input), () => E.filmStats(input)),
    profileProblems: (entries) => profiles.get(JSON.stringify(entries), () => E.profileProblems(entries)),
    fillerBandHint: (mode, fillGaps, fillers, customers) => E.fillerBandHint(mode, fillGaps, fillers, customers),
  };
}
