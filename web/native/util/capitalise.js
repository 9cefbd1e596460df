// A name shown with its first letter in upper case (a tier, a severity): the rest stays as it came.
export const capitalise = (value) => {
  const text = String(value ?? '');
  return text.charAt(0).toUpperCase() + text.slice(1);
};
