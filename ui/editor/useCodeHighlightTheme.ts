import { useEffect } from "react";
import codeThemeDarkHref from "highlight.js/styles/github-dark.css?url";
import codeThemeLightHref from "highlight.js/styles/github.css?url";

export { codeThemeDarkHref, codeThemeLightHref };

export const CODE_THEME_LINK_ID = "ikf-hljs-theme";

/** Points the one code-highlight style sheet of the page at the sheet of the colour theme. */
export function useCodeHighlightTheme(isDark: boolean): void {
  useEffect(() => {
    let link = document.getElementById(CODE_THEME_LINK_ID) as HTMLLinkElement | null;
    if (!link) {
      link = document.createElement("link");
      link.id = CODE_THEME_LINK_ID;
      link.rel = "stylesheet";
      document.head.appendChild(link);
    }
    const href = isDark ? codeThemeDarkHref : codeThemeLightHref;
    if (link.getAttribute("href") !== href) link.setAttribute("href", href);
  }, [isDark]);
}
