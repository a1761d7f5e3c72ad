import { Plugin, type Transaction } from "@tiptap/pm/state";
import { ReplaceStep } from "@tiptap/pm/transform";

// A web address typed into the text becomes a link once a blank follows it. The link
// extension's rule looks at every change for that: it applies the change's steps to the note
// a second time and compares the whole note with the one before, which in a long note costs
// more than the rest of a keystroke. A change that only puts text holding no blank at one
// place can neither end an address nor leave a blank at a link's end, and the rule leaves it
// alone; it is not asked about such changes. Any other change goes to it as before.

// The blanks as the link extension counts them.
const BLANK = /[\u0000-\u0020\u00A0\u1680\u180E\u2000-\u2029\u205F\u3000]/;

/** Whether every step of `tr` only inserts text without a blank (deleting nothing). */
function insertsTextWithoutBlanks(tr: Transaction): boolean {
  return tr.steps.every((step) => {
    if (!(step instanceof ReplaceStep) || step.from !== step.to) return false;
    const { content, openStart, openEnd } = step.slice;
    if (openStart !== 0 || openEnd !== 0) return false;
    let plain = true;
    content.forEach((node) => {
      if (!node.isText || BLANK.test(node.text ?? "")) plain = false;
    });
    return plain;
  });
}

const isAutolinkRule = (plugin: Plugin) =>
  ((plugin.spec.key as unknown as { key?: string } | undefined)?.key ?? "").startsWith("autolink$");

/** The link extension's typing rule asked only about changes it can act on; other plugins as they are. */
export function autolinkOnlyWhereItCan(plugin: Plugin): Plugin {
  const append = plugin.spec.appendTransaction;
  if (!append || !isAutolinkRule(plugin)) return plugin;
  return new Plugin({
    ...plugin.spec,
    appendTransaction(trs, oldState, state) {
      if (trs.every(insertsTextWithoutBlanks)) return null;
      return append.call(this, trs, oldState, state);
    },
  });
}
