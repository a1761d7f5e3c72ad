// What the page says about the open note's files on disk.
import type { DiskState } from "../state";

// When the open note's file is not what the page last read or wrote.
export const DISK_MESSAGES: Record<Exclude<DiskState, "ok">, string> = {
  changed: "笔记已被其他程序修改，未保存",
  missing: "笔记文件已被其他程序删除或移走，未保存",
  vaultMissing: "笔记库文件夹已不存在，未保存",
};
export const RELOADED_NOTICE = "笔记已被其他程序修改，已重新载入";
// The copies that keep the side the user did not choose.
export const OTHER_VERSION_LABEL = "其他程序的版本";
export const MY_VERSION_LABEL = "未保存的修改";
