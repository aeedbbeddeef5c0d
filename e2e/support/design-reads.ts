// Holding the demo's design reads: tests that act while a customer's facts
// are still being read make every read wait at a gate they open themselves.
import type { Page } from "playwright-core";

/** Makes every design read wait until releaseDesignReads. */
export const holdDesignReads = (page: Page) =>
  page.evaluate(() => {
    const inspect = Backend.inspectDesign.bind(Backend);
    const w = window as unknown as { go: () => void };
    const gate = new Promise<void>((resolve) => (w.go = resolve));
    Backend.inspectDesign = async (path, thumb) => {
      await gate;
      return inspect(path, thumb);
    };
  });

/** Lets every held design read go on. */
export const releaseDesignReads = (page: Page) => page.evaluate(() => (window as unknown as { go: () => void }).go());
