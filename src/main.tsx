// The script's entry: tells the word table which desktop the host runs on, then renders the page
// into the document's root element.

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { hostPlatform } from "./bridge";
import "./index.css";
import { setPlatform } from "./words";

setPlatform(hostPlatform());

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
