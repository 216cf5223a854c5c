import { fileName } from "../lib/paths";

interface FileChipProps {
  path: string;
  onRemove: () => void;
}

/** One attached file of the next request, with its remove button. */
export function FileChip({ path, onRemove }: FileChipProps) {
  const name = fileName(path);
  return (
    <span class="file-chip" title={path}>
      <span class="file-chip-name">{name}</span>
      <button
        type="button"
        class="file-chip-remove"
        aria-label={`remove ${name}`}
        onMouseDown={(event) => event.preventDefault()}
        onClick={onRemove}
      >
        ×
      </button>
    </span>
  );
}
