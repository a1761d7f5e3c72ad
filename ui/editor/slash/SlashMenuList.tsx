import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from "react";
import type { SlashCommandItem } from "./slashCommands";

export interface SlashMenuListProps {
  items: SlashCommandItem[];
  command(item: SlashCommandItem): void;
}

export interface SlashMenuListHandle {
  /** Whether the list took the key. */
  onKeyDown(event: KeyboardEvent): boolean;
}

export const SlashMenuList = forwardRef<SlashMenuListHandle, SlashMenuListProps>(function SlashMenuList(
  { items, command },
  ref,
) {
  const [active, setActive] = useState(0);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => setActive(0), [items]);

  useEffect(() => {
    box.current?.querySelector(".slash-menu-item.active")?.scrollIntoView?.({ block: "nearest" });
  }, [active, items]);

  useImperativeHandle(
    ref,
    () => ({
      onKeyDown(event) {
        if (event.key === "ArrowDown") {
          if (items.length) setActive((i) => (i + 1) % items.length);
          return true;
        }
        if (event.key === "ArrowUp") {
          if (items.length) setActive((i) => (i + items.length - 1) % items.length);
          return true;
        }
        if (event.key === "Enter") {
          const chosen = items[active];
          if (chosen) command(chosen);
          return true;
        }
        return false;
      },
    }),
    [items, active, command],
  );

  if (items.length === 0) {
    return (
      <div className="slash-menu" ref={box}>
        <p className="slash-menu-empty">未找到匹配的格式</p>
      </div>
    );
  }
  return (
    <div className="slash-menu" ref={box}>
      {items.map((item, i) => (
        <div key={`${item.group}/${item.title}`} className="slash-menu-entry">
          {(i === 0 || items[i - 1].group !== item.group) && <div className="slash-menu-group">{item.group}</div>}
          <button
            type="button"
            className={i === active ? "slash-menu-item active" : "slash-menu-item"}
            // Keep the editor's selection (and the typed "/" text) while the button is pressed.
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => command(item)}
          >
            <span className="slash-menu-item-title">{item.title}</span>
            <span className="slash-menu-item-desc">{item.description}</span>
          </button>
        </div>
      ))}
    </div>
  );
});
